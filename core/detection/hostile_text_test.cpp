// Hostile and random text through every detector: nothing crashes, every span
// stays inside the text and on character boundaries, and the secret-like
// spans come back sorted and disjoint.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/detection/capture.h"
#include "core/detection/detect.h"
#include "core/detection/hashtags.h"
#include "core/detection/regex.h"
#include "core/detection/secret_like.h"
#include "core/detection/unicode_scan.h"

namespace quillory {
namespace {

// Pieces that meet the detectors' special cases, glued at random.
const std::vector<std::string> kPieces = {
    " ", "\n", "\t", ":", "=", "::", "=>", ":=", "\"", "'", "`", "(", ")", "[", "]", "{", "}", "#", "@", "/",
    "://", "http", "www.", ".", "-", "_", "\\\\", "C:\\", "password", "Authorization", "Bearer", "key", "api",
    "token", "--user", "-u", "1Z999AA10123456784", "212-555-0199", "3pm", "9:30 a.m.", "every", "other",
    "monday", "Friday", "tomorrow", "March", "5th", "by", "no later than", "[ ]", "[x]", "#fff", "é", "ß",
    "\u200b", "\u00ad", "\u2028", "\u3000", "日本", "😀", "-----BEGIN PRIVATE KEY-----", "-----END PRIVATE KEY-----",
    "QWxhZGRpbjpvcGVuIHNlc2FtZQ==", "abcdefghij0123456789", "ABCDE-12345-FGHIJ-67890-KLMNO", "0", "99", "x"};

std::string random_text(std::mt19937& rng, std::size_t pieces) {
  std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
  std::string s;
  for (std::size_t i = 0; i < pieces; ++i) s += kPieces[pick(rng)];
  return s;
}

void expect_span_ok(std::string_view text, std::size_t s, std::size_t e, const char* what) {
  ASSERT_LE(s, e) << what;
  ASSERT_LE(e, text.size()) << what;
  EXPECT_TRUE(detect::utf8_is_boundary(text, s)) << what << " start " << s;
  EXPECT_TRUE(detect::utf8_is_boundary(text, e)) << what << " end " << e;
}

TEST(HostileTextTest, RandomMixturesKeepEverySpanWellFormed) {
  std::mt19937 rng(20261214);
  const DateTime now = time_from_timestamp(Timestamp{std::chrono::sys_days{std::chrono::year{2025} / 3 / 5}});
  for (int round = 0; round < 300; ++round) {
    const std::string text = random_text(rng, 1 + static_cast<std::size_t>(round % 60));
    const Detection d = detect_analyze(text, {}, DetectionOptions{}, now);
    const Hints& h = d.hints;
    for (const auto* list : {&h.emails, &h.addresses, &h.paths, &h.secretLike, &h.urls, &h.phones, &h.colors}) {
      for (const Span& sp : *list) expect_span_ok(text, sp.start, sp.end, "hint");
    }
    for (const auto& t : h.tracking) expect_span_ok(text, t.span.start, t.span.end, "tracking");
    for (const auto& o : {h.codeBlock, h.table, h.part}) {
      if (o) expect_span_ok(text, o->start, o->end, "optional hint");
    }
    if (h.due) expect_span_ok(text, h.due->span.start, h.due->span.end, "due");

    const auto secret = detect_secret_like_spans(text);
    for (std::size_t i = 0; i < secret.size(); ++i) {
      expect_span_ok(text, secret[i].first, secret[i].second, "secret");
      EXPECT_LT(secret[i].first, secret[i].second);
      if (i > 0) {
        EXPECT_GT(secret[i].first, secret[i - 1].second) << "secret spans must not touch";
      }
    }
    for (const auto& tag : detect_hashtags(text, {}, {}, d)) EXPECT_FALSE(tag.empty());
    (void)detect_urls(text);
    if (HasFailure()) {
      ADD_FAILURE() << "text: " << text;
      return;
    }
  }
}

TEST(HostileTextTest, BrokenBytesAndLongRunsFinish) {
  const DateTime now{};
  const std::vector<std::string> texts = {
      std::string("\xff\xfe\xc3(\xe2\x82 password: \xf0\x9f"),
      std::string(200'000, ' ') + "by 3pm",
      std::string(100'000, 'a') + ":" + std::string(100'000, '='),
      "Authorization: " + std::string(50'000, '"'),
      std::string(20'000, '(') + "http://x.io" + std::string(20'000, ')'),
      std::string(50'000, '#'),
      "every " + std::string(10'000, '9') + " days",
      "fedex" + std::string(200'000, ' ') + "x",
      [] {
        std::string t = "every day and ";
        for (int i = 0; i < 20'000; ++i) t += "by 3pm ";
        return t;
      }(),
      "by " + std::string(300'000, 'b') + "y by by by Friday",
  };
  for (const auto& t : texts) {
    (void)detect_analyze(t, {}, DetectionOptions{}, now);
    (void)detect_secret_like_spans(t);
    EXPECT_TRUE(capture_detect_text_at(t, KindSwitches{}, now));
  }
}

TEST(HostileTextTest, OneRunBeyondTheMatchLimitLeavesTheRestOfTheTextSearched) {
  const std::string token = "ghp_A1b2C3d4E5f6G7h8I9j0K1l2";
  const std::string text = "see a" + std::string(120'000, '-') + " then " + token + " end";
  const auto at = text.find(token);
  const std::vector<ByteRange> spans = detect_secret_like_spans(text);
  EXPECT_NE(std::find(spans.begin(), spans.end(), ByteRange{at, at + token.size()}), spans.end());

  const std::string list = std::string(150'000, '7') + "\n[ ] milk";
  EXPECT_EQ(detect_analyze(list, {}, DetectionOptions{}, DateTime{}).kind, Kind::todo);
}

TEST(HostileTextTest, EveryCostlyRunEndsOnlyItsOwnAttempt) {
  // A small budget makes each run of hyphens cost more than one attempt may
  // spend; every token after every run is still found, in order.
  const detect::Regex long_token(R"(\b[A-Za-z0-9_-]{20,}\b)", detect::Limits{.match = 1'000, .depth = 10'000});
  std::string text;
  std::vector<std::size_t> starts;
  for (int i = 0; i < 200; ++i) {
    text += "a" + std::string(3'000, '-') + " ";
    starts.push_back(text.size());
    text += "tok" + std::to_string(1'000'000 + i) + "abcdefghijklmnop\n";
  }
  std::vector<std::size_t> found;
  long_token.for_each(text, [&](const detect::RegexMatch& m) { found.push_back(m.start()); });
  EXPECT_EQ(found, starts);
}

}  // namespace
}  // namespace quillory
