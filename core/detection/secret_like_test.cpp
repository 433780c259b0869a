#include "core/detection/secret_like.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace quillory {
namespace {

std::vector<std::string> hidden(std::string_view text) {
  std::vector<std::string> out;
  for (const auto& [s, e] : detect_secret_like_spans(text)) out.emplace_back(text.substr(s, e - s));
  return out;
}

struct Case {
  const char* what;
  std::string text;
  std::vector<std::string> hidden;
};

TEST(SecretLikeTest, AssignmentsHideTheValueOnly) {
  const Case cases[] = {
      {"password colon", "password: hunter22", {"hunter22"}},
      {"equals key", "API_KEY=abc123", {"abc123"}},
      {"three words before a colon", "my api key: s3cr3t", {"s3cr3t"}},
      {"word beginning with key", "keyboard: qwerty", {"qwerty"}},
      {"parenthesis before colon", "PIN (work): 4321", {"4321"}},
      {"doubled colon", "password:: x", {}},
      {"doubled equals", "password == x", {}},
      {"keyword with colon at the end", "password:", {}},
      {"value on the next line", "password:\n   hunter22", {"hunter22"}},
      {"next line is another key", "password:\nuser:", {}},
      {"quoted value", "secret = \"two words\"", {"two words"}},
      {"fat arrow takes one word", "'token' => abc-def", {"abc-def"}},
      {"not a secret key", "name: Bob", {}},
      {"camel case parts", "dbPassword=pa55", {"pa55"}},
  };
  for (const auto& c : cases) EXPECT_EQ(hidden(c.text), c.hidden) << c.what;
}

TEST(SecretLikeTest, AuthorizationHidesTheCredentialAfterAKnownScheme) {
  const Case cases[] = {
      {"bearer", "Authorization: Bearer abc.def", {"abc.def"}},
      {"quoted command line", "curl -H \"Authorization: Bearer xyz\" https://a.io", {"xyz"}},
      {"unknown scheme stays inside", "Authorization: Custom abc", {"Custom abc"}},
  };
  for (const auto& c : cases) EXPECT_EQ(hidden(c.text), c.hidden) << c.what;
}

TEST(SecretLikeTest, UrlsAndCommandLineUsers) {
  const Case cases[] = {
      {"url password", "https://bob:pa55word@example.com/x", {"pa55word"}},
      {"url without password", "https://bob@example.com/x", {}},
      {"-u option", "curl -u 'bob:secretpw' https://a.io", {"secretpw"}},
      {"--user= option", "curl --user=\"bob:pw1\"", {"pw1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(hidden(c.text), c.hidden) << c.what;
}

TEST(SecretLikeTest, TokensBase64AndKeyGroups) {
  const Case cases[] = {
      {"long token", "id abcdefghij0123456789xyz end", {"abcdefghij0123456789xyz"}},
      {"long token without digits", "abcdefghijklmnopqrstuvwxyz", {}},
      {"padded base64", "blob QWxhZGRpbjpvcGVuIHNlc2FtZQ== end", {"QWxhZGRpbjpvcGVuIHNlc2FtZQ=="}},
      {"unpadded with slash outside url", "x Ab3d/efGhijKlmnOpqrs9 y", {"Ab3d/efGhijKlmnOpqrs9"}},
      {"unpadded without a digit before a letter", "x Ab3/defGhijKlmnOpqrs9 y", {}},
      {"unpadded with slash inside url path", "https://h.io/Ab3d/efGhijKlmnOpqrs9", {}},
      {"five groups of five", "ABCDE-12345-FGHIJ-67890-KLMNO", {"ABCDE-12345-FGHIJ-67890-KLMNO"}},
      {"three groups of four", "ABCD-1234-EFGH", {}},
      {"keyword token", "the token is xyzzy-long-value", {"xyzzy-long-value"}},
      {"ulid in masking mode", "01ARZ3NDEKTSV4RRFFQ69G5FAV", {"01ARZ3NDEKTSV4RRFFQ69G5FAV"}},
  };
  for (const auto& c : cases) EXPECT_EQ(hidden(c.text), c.hidden) << c.what;
}

TEST(SecretLikeTest, PrivateKeyBodiesHideBetweenVisibleMarkers) {
  const std::string key =
      "-----BEGIN RSA PRIVATE KEY-----\nMIIBOgIBAAJBAKj34GkxFhD9\n0a1b2c3d4e\n-----END RSA PRIVATE KEY-----";
  EXPECT_EQ(hidden(key), std::vector<std::string>{"MIIBOgIBAAJBAKj34GkxFhD9\n0a1b2c3d4e"});
  const std::string open = "-----BEGIN PRIVATE KEY-----\nMIIB rest";
  EXPECT_EQ(hidden(open), std::vector<std::string>{"MIIB rest"});
}

TEST(SecretLikeTest, InvisibleMarksAreSeenThroughAndOffsetsStayTheCallers) {
  // A zero-width space inside the key word; the span is in the given text's offsets.
  const std::string text = "pass\u200Bword: hunter22";
  const auto spans = detect_secret_like_spans(text);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(text.substr(spans[0].first, spans[0].second - spans[0].first), "hunter22");
  // Marks right at a span's edges stay outside it.
  const std::string edged = "password: \u200Bhunter22\u200B";
  EXPECT_EQ(hidden(edged), std::vector<std::string>{"hunter22"});
}

TEST(SecretLikeTest, SpansOfSeveralStagesMergeWhenTheyTouch) {
  // The assignment value and the long token cover the same bytes once.
  const std::string text = "token=abcdefghij0123456789";
  EXPECT_EQ(hidden(text), std::vector<std::string>{"abcdefghij0123456789"});
  EXPECT_TRUE(detect_secret_like_spans("").empty());
}

TEST(SecretLikeTest, DetectorModeSkipsUlidsAndHonoursExclusions) {
  const std::string text = "id 01ARZ3NDEKTSV4RRFFQ69G5FAV key https://x.io/aaaaaaaaa";
  const auto tokens = detect::whitespace_tokens(text);
  auto masking = secret_token_find(text, tokens, {}, {}, SecretScanMode::masking);
  auto detector = secret_token_find(text, tokens, {}, {}, SecretScanMode::detector);
  EXPECT_EQ(masking.size(), detector.size() + 1);
  // A keyword token that overlaps an excluded span looks no further.
  const std::vector<Span> excluded = {Span{32, 36}};
  auto none = secret_token_find(text, tokens, {}, excluded, SecretScanMode::detector);
  for (const auto& r : none) EXPECT_LT(r.second, 32u);
}

TEST(SecretLikeTest, ExclusionsGivenInAnyOrderAndOverlappingStillExclude) {
  // Tokens at 0 "key", 4 "aaaaaaaaaa", 15 "token", 21 "bbbbbbbbbb",
  // 32 "ABCDE-12345-FGHIJ-67890-KLMNO", 62 "cccccccccccccccccccc1".
  const std::string text = "key aaaaaaaaaa token bbbbbbbbbb ABCDE-12345-FGHIJ-67890-KLMNO cccccccccccccccccccc1";
  const auto tokens = detect::whitespace_tokens(text);
  const auto hidden = [&](std::vector<ByteRange> ranges, std::vector<Span> spans) {
    std::vector<std::string> out;
    for (const auto& [s, e] : secret_token_find(text, tokens, ranges, spans, SecretScanMode::detector)) {
      out.push_back(text.substr(s, e - s));
    }
    return out;
  };
  EXPECT_EQ(hidden({}, {}), (std::vector<std::string>{"aaaaaaaaaa", "bbbbbbbbbb", "ABCDE-12345-FGHIJ-67890-KLMNO",
                                                      "cccccccccccccccccccc1"}));
  // Ranges out of order, one inside another, one touching a candidate only.
  EXPECT_EQ(hidden({{70, 75}, {31, 32}, {35, 40}, {33, 36}, {21, 22}}, {}), std::vector<std::string>{"aaaaaaaaaa"});
  // Spans out of order, overlapping: both keyword tokens are passed over.
  EXPECT_EQ(hidden({}, {Span{18, 19}, Span{1, 2}, Span{0, 3}}),
            (std::vector<std::string>{"ABCDE-12345-FGHIJ-67890-KLMNO", "cccccccccccccccccccc1"}));
}

TEST(SecretLikeTest, TokenScanCostGrowsWithTheLinesNotTheirSquare) {
  // Every line a keyword token and a link the scan must stay clear of: each
  // keyword token used to be checked against every link of the note.
  const auto best_time = [](std::size_t lines) {
    std::string text;
    std::vector<Span> links;
    for (std::size_t i = 0; i < lines; ++i) {
      const auto at = static_cast<std::uint32_t>(text.size());
      links.push_back(Span{at + 4, at + 15});
      text += "key https://a.b\n";
    }
    const auto tokens = detect::whitespace_tokens(text);
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
      const auto start = std::chrono::steady_clock::now();
      const auto found = secret_token_find(text, tokens, {}, links, SecretScanMode::detector);
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      EXPECT_EQ(found.size(), lines);
    }
    return best;
  };
  // Thirty-two times the lines: linear work takes about 32 times as long, the
  // old walk several hundred times.
  const double small = best_time(500);
  const double large = best_time(16'000);
  EXPECT_LT(large / small, 96.0) << small << " s, " << large << " s";
}

TEST(SecretLikeTest, KeywordMatchSplitsWordParts) {
  const std::array<std::string_view, 1> key = {"key"};
  const std::array<std::string_view, 1> api = {"api"};
  EXPECT_TRUE(secret_keyword_match("myAPIKey", key, false));
  EXPECT_TRUE(secret_keyword_match("myAPIKey", api, false));
  EXPECT_TRUE(secret_keyword_match("API_KEY", key, false));
  EXPECT_FALSE(secret_keyword_match("keyboard", key, false));
  EXPECT_TRUE(secret_keyword_match("keyboard", key, true));
  EXPECT_FALSE(secret_keyword_match("monkey", std::array<std::string_view, 1>{"pass"}, true));
  EXPECT_TRUE(text_has_secret_keyword("Your PIN:"));
  EXPECT_TRUE(text_has_secret_keyword("Password"));
  EXPECT_FALSE(text_has_secret_keyword("Site name"));
}

}  // namespace
}  // namespace quillory
