/*
 * Runs text through the real analysis and then through tag detection, so the table cases also
 * depend on the analyser marking colours, links and secret-like text. Code spans are passed by
 * hand in a separate test, and link detection is tested directly on a string.
 */
#include "core/detection/hashtags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillory {
namespace {

std::vector<std::string> tags_of(const std::string& text) {
  const DateTime now = time_from_timestamp(Timestamp{std::chrono::sys_days{std::chrono::year{2025} / 3 / 5}});
  const Detection d = detect_analyze(text, {}, DetectionOptions{}, now);
  return detect_hashtags(text, {}, {}, d);
}

TEST(HashtagsTest, Table) {
  struct Case {
    std::string text;
    std::vector<std::string> tags;
  };
  // Code words match only as whole words, so "#Defines" survives while "#define" goes; the
  // 51-letter word is dropped whole, not cut to 50.
  const Case cases[] = {
      {"#Work and #work", {"Work"}},
      {"#todo- and #__x", {"todo"}},
      {"#define X 1\n#include <a>\n#Defines", {"Defines"}},
      {"#fff and #A1B2C3 are colours", {}},
      {"link https://x.io/#anchor #real", {"real"}},
      {"token #abcdefghij0123456789xyz", {}},
      {"#" + std::string(51, 'a') + " #" + std::string(50, 'b'), {std::string(50, 'b')}},
      {"(#Café) [#a1]", {"Café", "a1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(tags_of(c.text), c.tags) << c.text;
}

TEST(HashtagsTest, CodeIsExcludedAndTheTwentyFirstTagIgnored) {
  const std::string text = "#a #b";
  const std::vector<Span> inline_code = {Span{0, 2}};
  const DateTime now{};
  const Detection d = detect_analyze(text, {}, DetectionOptions{}, now);
  EXPECT_EQ(detect_hashtags(text, {}, inline_code, d), std::vector<std::string>{"b"});

  std::string many;
  // Suffixes run from a to u, so the twentieth tag ends in t and the last one is left out.
  for (int i = 0; i < 21; ++i) many += "#tag" + std::string(1, static_cast<char>('a' + i)) + " ";
  const auto tags = tags_of(many);
  ASSERT_EQ(tags.size(), 20u);
  EXPECT_EQ(tags.back(), "tagt");
}

TEST(DetectUrlsTest, DistinctWebLinksInOrder) {
  EXPECT_EQ(detect_urls("www.a.com and www.a.com and http://b.org, also c.net"),
            (std::vector<std::string>{"www.a.com", "http://b.org"}));
}

}  // namespace
}  // namespace quillory
