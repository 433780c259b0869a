/*
 * Runs HTML through capture detection and checks the kind, tags and vault suggestion together,
 * then the size limit from both sides.
 */
#include "core/detection/capture.h"

#include <gtest/gtest.h>

#include <string>

namespace quillory {
namespace {

TEST(CaptureDetectTest, KindTagsAndVaultSuggestion) {
  // A fixed now keeps the result independent of the day the test runs.
  const DateTime now = time_from_timestamp(Timestamp{std::chrono::sys_days{std::chrono::year{2025} / 3 / 5}});
  auto r = capture_detect_text_at("<p>see https://x.io #Reading</p>", KindSwitches{}, now);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, Kind::link);
  EXPECT_EQ(r->tags, std::vector<std::string>{"Reading"});
  EXPECT_FALSE(r->suggestVault);

  // One secret-like span is enough to turn the suggestion on.
  r = capture_detect_text_at("<p>api key abcdefghij0123456789</p>", KindSwitches{}, now);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->suggestVault);

  // A tag inside a code block is no tag, and the block makes it code.
  r = capture_detect_text_at("<pre><code>#include x\n#tag</code></pre>", KindSwitches{}, now);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, Kind::code);
  EXPECT_TRUE(r->tags.empty());
}

TEST(CaptureDetectTest, OversizedHtmlIsRefused) {
  // One byte over the limit is refused, while 1,048,576 bytes, tried last, pass.
  const std::string html(1'048'577, 'a');
  auto r = capture_detect_text(html, KindSwitches{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), ErrorCode::body_too_large);
  EXPECT_TRUE(capture_detect_text(std::string(1'048'576, 'a'), KindSwitches{}));
}

}  // namespace
}  // namespace quillory
