/*
 * Fetches titles with a real LinkFetcher from a scripted loopback server, then judges both the
 * answer and the server's log of requests. The fixture uses the form that allows local addresses,
 * and its fetch helper passes a check that succeeds and counts its calls, so a test can see how
 * often the note was confirmed. Tests that need a failing check, a stop flag or the public fetcher
 * build their own context. Refusals are shown mostly by the link_title code, and by what is absent
 * from the log where nothing may be requested.
 */
#include "desktop/link_fetch/link_fetcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "desktop/drives/testing/loopback_server.h"
#include "desktop/link_fetch/link_fetcher_test_support.h"

namespace quillory::desktop {
namespace {

using namespace std::chrono_literals;
using testing::FakeAnswer;
using testing::FakeRequest;
using testing::LoopbackServer;

FakeAnswer html_page(std::string body, std::string type = "text/html; charset=utf-8") {
  return FakeAnswer::bytes(200, std::move(body)).with("Content-Type", std::move(type));
}

FakeAnswer moved(std::uint16_t status, std::string location) {
  return FakeAnswer::bytes(status, "<p>moved</p>").with("Location", std::move(location));
}

class LinkFetcherTest : public ::testing::Test {
 protected:
  // Answers any path a test has not scripted, so "/page" and "/end" below give "Hello page".
  LoopbackServer server{[](const FakeRequest&) { return html_page("<title>Hello page</title>"); }};
  LinkFetcher fetcher = LinkFetcherTestAccess::local_allowed();
  // Rises by two for each URL the fetch goes through, redirects included.
  int checks = 0;

  // The deadline counts from this call, so `within` covers the whole chain of redirects and not
  // one request.
  std::expected<std::string, CommandError> fetch(const std::string& link,
                                                 std::chrono::milliseconds within = 8s) {
    LinkFetchContext context{"note", link, [this]() -> std::expected<void, CommandError> {
                               ++checks;
                               return {};
                             }};
    return fetcher.fetch_title(context, std::chrono::steady_clock::now() + within);
  }
  std::string url(const std::string& path) const { return server.base() + path; }
};

TEST_F(LinkFetcherTest, FetchesTheTitleWithTheRequestItsRulesSay) {
  auto title = fetch(url("/page?x=1#part"));
  ASSERT_TRUE(title) << title.error().code;
  EXPECT_EQ(*title, "Hello page");
  const auto log = server.log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].target, "/page?x=1");  // the fragment stays home
  EXPECT_EQ(log[0].header("user-agent"), "Quillory/0.1 link-title");
  EXPECT_EQ(log[0].header("accept"), "text/html, application/xhtml+xml");
  EXPECT_EQ(log[0].header("accept-encoding"), "identity");
  EXPECT_EQ(log[0].header("cookie"), "");
  EXPECT_EQ(checks, 2);  // before the lookup and before the request
}

// The first chain uses up the limit: /r1, /r2 and /r3 redirect and /end answers. It also covers
// the three ways to write a target: a full URL, an absolute path and a bare name resolved against
// the current one.
TEST_F(LinkFetcherTest, FollowsThreeRedirectsByHandButNotAFourth) {
  server.script("GET /r1", moved(301, url("/r2")));
  server.script("GET /r2", moved(302, "/r3"));   // a path
  server.script("GET /r3", moved(307, "end"));   // a bare name
  auto title = fetch(url("/r1"));
  ASSERT_TRUE(title);
  EXPECT_EQ(server.count("GET /end"), 1u);
  // Four URLs were requested, with two checks for each.
  EXPECT_EQ(checks, 8);

  // The log starts over, so the counts below belong to the second chain alone.
  server.clear_log();
  for (int i = 1; i <= 4; ++i) {
    server.script("GET /b" + std::to_string(i), moved(308, "/b" + std::to_string(i + 1)));
  }
  // /b1 to /b4 are each requested, which spends the three redirects; the answer of /b4 would be a
  // fourth, so the fetch ends before /b5.
  auto refused = fetch(url("/b1"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(server.log().size(), 4u);
  EXPECT_EQ(server.count("GET /b5"), 0u);
  EXPECT_EQ(refused.error().code, "link_title");
}

// The targets break different rules: scheme, local name, user name in the URL, empty target and
// control character. They are refused although this fetcher allows local addresses, since that
// permission does not lift these rules.
TEST_F(LinkFetcherTest, RedirectTargetsPassTheLinkRules) {
  const std::string targets[] = {"ftp://example.com/x", "http://printer.local/", "http://user@127.0.0.1:1/", "",
                                 "/x\x01y"};
  for (const auto& target : targets) {
    server.script("GET /go", moved(302, target));
    auto title = fetch(url("/go"));
    ASSERT_FALSE(title) << target;
    EXPECT_EQ(title.error().code, "link_title");
  }
  // One request to /go for each of the five targets.
  EXPECT_EQ(server.log().size(), 5u);  // no target was requested
}

TEST_F(LinkFetcherTest, RefusesAnswersThatAreNotASmallHtmlPage) {
  const std::string big(kLinkPageMaxBytes - 30, 'a');
  struct Case {
    FakeAnswer answer;
    bool ok;
  };
  // The title element is 7 + 4 + 8 = 19 bytes, so the padding brings the page to exactly 262,144
  // bytes, which must still be accepted.
  const std::string exact = "<title>Fits</title>" + std::string(kLinkPageMaxBytes - 19, ' ');
  std::string chunked_body(kLinkPageMaxBytes + 1, 'b');
  char size[16];
  // A chunk starts with its size in hexadecimal: 262,145 bytes, one over the limit, is written as
  // 40001. The chunk of size 0 ends the body.
  std::snprintf(size, sizeof size, "%zx", chunked_body.size());
  chunked_body = std::string(size) + "\r\n" + chunked_body + "\r\n0\r\n\r\n";
  Case cases[] = {
      {FakeAnswer::status_only(404), false},
      {FakeAnswer::status_only(304), false},
      {html_page("<title>x</title>", "text/plain"), false},
      {FakeAnswer::bytes(200, "<title>x</title>"), false},  // no content type
      {html_page("<title>Shout</title>", "TEXT/HTML; charset=utf-8"), true},
      {html_page("<title>X</title>", "application/xhtml+xml"), true},
      {html_page("<html>no title</html>"), false},
      {html_page("<title>   </title>"), false},
      {html_page(exact), true},
      {html_page("<title>Over</title>" + std::string(kLinkPageMaxBytes, ' ')), false},
      {html_page("<title>x</title>").with("Content-Length", std::to_string(kLinkPageMaxBytes + 1)), false},
      {html_page(chunked_body)
           .with("Transfer-Encoding", "chunked")
           .with("Content-Length", std::to_string(chunked_body.size())),
       false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    server.script("GET /p", cases[i].answer);
    auto title = fetch(url("/p"));
    EXPECT_EQ(title.has_value(), cases[i].ok) << "case " << i;
    if (!title) {
      EXPECT_EQ(title.error().code, "link_title") << "case " << i;
    }
  }
}

// The byte E9 followed by a space is not valid UTF-8. It becomes U+FFFD (EF BF BD) and the rest of
// the title survives.
TEST_F(LinkFetcherTest, InvalidUtf8StillYieldsItsTitle) {
  server.script("GET /latin", html_page("<title>Caf\xE9 menu</title>"));
  auto title = fetch(url("/latin"));
  ASSERT_TRUE(title);
  EXPECT_EQ(*title, "Caf\xEF\xBF\xBD menu");
}

// The check fails at its first call, before the lookup, so the server sees nothing. Its own code
// must come back, not link_title.
TEST_F(LinkFetcherTest, AChangedLinkEndsTheFetchWithTheChecksError) {
  LinkFetchContext context{"note", url("/page"), []() -> std::expected<void, CommandError> {
                             return std::unexpected(CommandError{"not_found", "Quillory could not find that.", {}});
                           }};
  auto title = fetcher.fetch_title(context, std::chrono::steady_clock::now() + 8s);
  ASSERT_FALSE(title);
  EXPECT_EQ(title.error().code, "not_found");
  EXPECT_TRUE(server.log().empty());
}

// The 2 s bound lies between the 400 ms deadline and the 5 s stall, so it holds only if the
// deadline cuts the wait short.
TEST_F(LinkFetcherTest, ASlowAnswerEndsAtTheDeadline) {
  auto slow = html_page("<title>late</title>");
  slow.stall = 5s;
  server.script("GET /slow", slow);
  const auto start = std::chrono::steady_clock::now();
  auto title = fetch(url("/slow"), 400ms);
  EXPECT_FALSE(title);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// The flag is set before the call. Neither the 5 s stall nor the 8 s deadline could end the fetch
// within 2 s, so a pass is due to the flag.
TEST_F(LinkFetcherTest, AStopFlagEndsTheFetch) {
  auto slow = html_page("<title>late</title>");
  slow.stall = 5s;
  server.script("GET /slow", slow);
  std::atomic<bool> stop{true};
  LinkFetchContext context{"note", url("/slow"), []() -> std::expected<void, CommandError> { return {}; }};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(fetcher.fetch_title(context, start + 8s, &stop));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

// The .invalid domain is reserved and has no addresses, so the failure comes from the lookup.
TEST_F(LinkFetcherTest, NamesThatDoNotResolveFail) {
  auto title = fetch("http://quillory-test.invalid/");
  ASSERT_FALSE(title);
  EXPECT_EQ(title.error().code, "link_title");
}

// A default-constructed fetcher refuses loopback addresses. The empty log shows that the refusal
// comes before any request, not after reading the page.
TEST(LinkFetcherPublic, TheCommandsFetcherRefusesTheLocalServer) {
  LoopbackServer server([](const FakeRequest&) { return html_page("<title>secret admin</title>"); });
  LinkFetcher fetcher;
  LinkFetchContext context{"note", server.base() + "/", []() -> std::expected<void, CommandError> { return {}; }};
  auto title = fetcher.fetch_title(context, std::chrono::steady_clock::now() + 8s);
  ASSERT_FALSE(title);
  EXPECT_EQ(title.error().code, "link_title");
  EXPECT_TRUE(server.log().empty());
}

}  // namespace
}  // namespace quillory::desktop
