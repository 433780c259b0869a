// The sign-in's texts: the PKCE values, the authorization address, the
// redirect's reading and the account's name.
#include <gtest/gtest.h>

#include <set>

#include "desktop/accounts/oauth/authorize_url.h"
#include "desktop/accounts/oauth/loopback_receiver.h"
#include "desktop/accounts/oauth/oauth_sign_in.h"
#include "desktop/accounts/oauth/oauth_text.h"
#include "desktop/accounts/oauth/redirect_parse.h"

namespace quillory::desktop {
namespace {

// True for an empty text too, so the callers check the length separately.
bool base64url_only(std::string_view s) {
  return s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") == std::string_view::npos;
}

// Checks lengths, alphabet and a known challenge. The random values differ on each run, so only
// their form can be tested, while the challenge is fixed by its verifier and can be compared
// exactly.
TEST(OAuthText, PkceValuesHaveTheirLengthsAndAlphabet) {
  auto verifier = oauth_random_text(64);
  auto state = oauth_random_text(24);
  ASSERT_TRUE(verifier && state);
  // Without padding, 64 bytes are 21 groups of three (84 characters) and one byte over (2 more),
  // 86 in all; 24 bytes are 8 full groups, 32 characters.
  EXPECT_EQ(verifier->size(), 86u);
  EXPECT_EQ(state->size(), 32u);
  const std::string challenge = oauth_code_challenge(verifier->view());
  EXPECT_EQ(challenge.size(), 43u);
  for (std::string_view s : {verifier->view(), state->view(), std::string_view(challenge)}) EXPECT_TRUE(base64url_only(s)) << s;
  // Two draws of 24 random bytes are equal with a chance of 1 in 2^192, so a match means the
  // generator is not being used.
  EXPECT_NE(oauth_random_text(24)->view(), state->view());
  // The example pair of the PKCE standard.
  EXPECT_EQ(oauth_code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

// The parameter names of an address's query, in order and with repeats kept; the values are
// dropped and nothing is decoded. Without a "?" the find gives npos, npos + 1 wraps to 0, and the
// whole text is read as the query.
std::vector<std::string> names_of(const std::string& url) {
  std::vector<std::string> names;
  std::string_view query = std::string_view(url).substr(url.find('?') + 1);
  while (!query.empty()) {
    const auto amp = query.find('&');
    const auto pair = query.substr(0, amp);
    // A pair without "=" gives npos here, so the whole pair becomes the name.
    names.emplace_back(pair.substr(0, pair.find('=')));
    if (amp == std::string_view::npos) break;
    query = query.substr(amp + 1);
  }
  return names;
}

// Compares one whole address for OneDrive, then only the names for Google, then two endpoints that
// must give no address.
TEST(OAuthText, AuthorizationAddressCarriesThePairsInOrder) {
  OAuthProvider ms;
  ms.kind = DriveProvider::onedrive;
  ms.authorization_endpoint = "https://login.example/authorize";
  ms.client.client_id = "ms client";
  auto url = oauth_authorize_url(ms, "http://localhost:4321", "CH", "ST");
  ASSERT_TRUE(url);
  // Pins the encoding as well as the order: a blank becomes "+", ":" becomes %3A and "/" becomes
  // %2F, so the port 4321 shows up as "%3A4321".
  EXPECT_EQ(*url,
            "https://login.example/authorize?response_type=code&client_id=ms+client&redirect_uri=http%3A%2F%2Flocalhost%"
            "3A4321&code_challenge=CH&code_challenge_method=S256&state=ST&scope=Files.ReadWrite.AppFolder+offline_"
            "access+User.Read&prompt=select_account");
  OAuthProvider google;
  google.kind = DriveProvider::google_drive;
  google.authorization_endpoint = ms.authorization_endpoint;
  google.client.client_id = "g";
  const auto names = names_of(*oauth_authorize_url(google, "http://localhost:1", "c", "s"));
  // Google gets access_type as an extra last pair; the OneDrive address above ends with prompt.
  EXPECT_EQ(names, (std::vector<std::string>{"response_type", "client_id", "redirect_uri", "code_challenge",
                                             "code_challenge_method", "state", "scope", "prompt", "access_type"}));
  // Only the endpoint changes from the call that succeeded, so the endpoint alone causes the
  // refusal.
  google.authorization_endpoint = "not an address";
  EXPECT_FALSE(oauth_authorize_url(google, "http://localhost:1", "c", "s"));
  google.authorization_endpoint = "http://accounts.example/auth";  // plain http only to loopback
  EXPECT_FALSE(oauth_authorize_url(google, "http://localhost:1", "c", "s"));
}

// Runs oauth_redirect_parse over a table with "S" as the expected state. The parser reads the
// whole query before it judges, so the position of state among the pairs does not matter, but its
// last value does.
TEST(OAuthText, RedirectIsJudgedByItsState) {
  struct Case {
    const char* target;
    // monostate comes first, so {} in the table means ignored. That keeps it apart from
    // std::string(""), an empty code that is still accepted.
    std::variant<std::monostate, std::string, SignInError> want;  // monostate: ignored
  };
  // Three rules meet here. A later state=other replaces a matching S, so the request is ignored.
  // An error beats a code when both arrive, so server_error with code=abc is failed. Of two codes
  // the last wins, giving "2".
  const Case cases[] = {
      {"/favicon.ico", {}},
      {"/?code=abc", {}},
      {"/?code=abc&state=other", {}},
      {"/?code=abc&state=S&state=other", {}},
      {"/?state=S", {}},
      {"/?code=a%2Bb+c&state=S", std::string("a+b c")},
      {"/any/path?x=1&code=&state=S", std::string("")},
      {"/?code=1&code=2&state=S", std::string("2")},
      {"/?state=S&error=access_denied", SignInError::refused},
      {"/?state=S&error=server_error&code=abc", SignInError::failed},
      // An error counts only with the state: any program on the PC can send one without it.
      {"/?error=access_denied&error_description=The+user+declined", {}},
      {"/?error=invalid_scope", {}},
      {"/?error=access_denied&code=abc", {}},
      {"/?error=access_denied&state=other", {}},
      {"/?error=access_denied&state=", {}},
      {"/?state=S&error=access_denied&state=other", {}},
  };
  for (const auto& c : cases) {
    auto got = oauth_redirect_parse(c.target, "S");
    if (std::holds_alternative<std::monostate>(c.want)) {
      EXPECT_TRUE(std::holds_alternative<RedirectIgnored>(got)) << c.target;
    } else if (auto* code = std::get_if<std::string>(&c.want)) {
      // ASSERT rather than EXPECT: std::get below would throw on another alternative, so the test
      // has to stop here first.
      ASSERT_TRUE(std::holds_alternative<SecretText>(got)) << c.target;
      EXPECT_EQ(std::get<SecretText>(got).view(), *code) << c.target;
    } else {
      ASSERT_TRUE(std::holds_alternative<BrowserError>(got)) << c.target;
      EXPECT_EQ(std::get<BrowserError>(got).error, std::get<SignInError>(c.want)) << c.target;
    }
  }
}

// The method must be exactly "GET" in capitals and be followed by a target; the HTTP version may
// be missing. The last bad line starts with bytes that are not valid UTF-8.
TEST(OAuthText, RequestTargetOnlyOfAGet) {
  EXPECT_EQ(oauth_request_target("GET /?code=1 HTTP/1.1"), "/?code=1");
  EXPECT_EQ(oauth_request_target("GET /x"), "/x");
  for (const char* line : {"POST /?code=1 HTTP/1.1", "get / HTTP/1.1", "GET", "\xff\xfe / HTTP/1.1"}) {
    EXPECT_EQ(oauth_request_target(line), std::nullopt) << line;
  }
}

// Google's name is read from emailAddress inside user, not at the top level. For OneDrive, mail
// comes first and userPrincipalName steps in when mail is null or blank.
TEST(OAuthText, AccountNameFromTheProfile) {
  struct Case {
    DriveProvider kind;
    const char* json;
    std::optional<std::string> name;
  };
  // The blanks around the first address are trimmed. A number as mail, text that is not JSON and
  // an array at the root all give no name.
  const Case cases[] = {
      {DriveProvider::google_drive, R"({"user":{"emailAddress":" me@example.com "}})", "me@example.com"},
      {DriveProvider::google_drive, R"({"user":{}})", std::nullopt},
      {DriveProvider::google_drive, R"({"emailAddress":"me@example.com"})", std::nullopt},
      {DriveProvider::onedrive, R"({"mail":"m@example.com","userPrincipalName":"u@example.com"})", "m@example.com"},
      {DriveProvider::onedrive, R"({"mail":null,"userPrincipalName":"u@example.com"})", "u@example.com"},
      {DriveProvider::onedrive, R"({"mail":"   ","userPrincipalName":"u@example.com"})", "u@example.com"},
      {DriveProvider::onedrive, R"({"mail":7})", std::nullopt},
      {DriveProvider::onedrive, "not json", std::nullopt},
      {DriveProvider::onedrive, "[]", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(oauth_account_name(c.kind, c.json), c.name) << c.json;
}

// The page's length is written out twice, here and in the expected Content-Length, so a change to
// the page's text means changing both numbers.
TEST(OAuthText, ThePageAndItsHeaders) {
  EXPECT_EQ(oauth_loopback_page().size(), 188u);
  const std::string answer = oauth_loopback_answer_text();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 188\r\n"));
  // The blank line ends the headers, and the page must follow it with nothing after, or the body
  // would not match its Content-Length.
  EXPECT_TRUE(answer.ends_with("\r\n\r\n" + std::string(oauth_loopback_page())));
}

}  // namespace
}  // namespace quillory::desktop
