/*
 * Checks that a secret moves from owner to owner and that the buffer it came from is left zeroed.
 */
#include "desktop/payloads/secret_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace quillory {
namespace {

// Runs to the capacity, not the size: after a wipe the size is 0, and a check of the used length
// would pass without looking at a byte.
bool all_zero(const std::string& s) {
  return std::all_of(s.data(), s.data() + s.capacity(), [](char c) { return c == '\0'; });
}

TEST(SecretText, TakeWipesTheWholeSourceBuffer) {
  // A heap buffer, and a short text inside a buffer that once held a longer one.
  std::string heap(100, 'k');
  std::string reused = "an earlier, longer passphrase that left bytes behind";
  reused.assign("short");
  for (std::string* source : {&heap, &reused}) {
    // Copied first, because take empties the source that the view is compared with.
    const std::string expected = *source;
    SecretText secret = SecretText::take(*source);
    EXPECT_EQ(secret.view(), expected);
    EXPECT_TRUE(source->empty());
    EXPECT_TRUE(all_zero(*source));
  }
}

TEST(SecretText, MovesLeaveNoSecondCopyAndWipeEmpties) {
  SecretText a("passphrase");
  SecretText b = std::move(a);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(b.view(), "passphrase");
  SecretText c("other");
  // The target already owns a text here, so this takes the assignment path that wipes the old
  // buffer before taking over the new one.
  c = std::move(b);
  EXPECT_EQ(c.view(), "passphrase");
  c.wipe();
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(SecretText("").view(), "");
}

}  // namespace
}  // namespace quillory
