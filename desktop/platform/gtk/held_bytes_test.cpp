/*
 * Checks that a token works once and only in its own store, and that both limits evict from the
 * oldest end.
 */
#include "desktop/platform/gtk/held_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace quillory::platform::gtk {
namespace {

TEST(HeldBytes, ATokenCollectsItsOwnBytesOnceAndNothingElse) {
  HeldBytes held;
  // The explicit length keeps the two embedded NULs, where a plain C string would end at the
  // first.
  const std::string picture("RIFF\0\0\xff\x01WEBP", 12);
  const auto first = held.hold(picture);
  const auto second = held.hold("other");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->size(), 32u);

  EXPECT_EQ(held.collect(*first), picture);
  EXPECT_EQ(held.collect(*first), std::nullopt);  // spent
  // Wrong lengths on both sides and a wrong value of the right length; none of these may spend the
  // second token.
  for (const std::string& wrong : {std::string(), second->substr(0, 31), *second + "0", std::string(32, '0')}) {
    EXPECT_EQ(held.collect(wrong), std::nullopt) << wrong;
  }
  EXPECT_EQ(held.collect(*second), "other");

  // Another window's store knows none of this one's tokens.
  HeldBytes elsewhere;
  const auto token = held.hold("mine");
  EXPECT_EQ(elsewhere.collect(*token), std::nullopt);
  EXPECT_EQ(held.collect(*token), "mine");
}

TEST(HeldBytes, UncollectedBytesAreDroppedOldestFirst) {
  HeldBytes by_count(3, 1000);
  const auto oldest = by_count.hold("0");
  // The fourth entry exceeds the limit of three, while the total is only 4 bytes of 1000.
  for (const char* bytes : {"1", "2", "3"}) ASSERT_TRUE(by_count.hold(bytes));
  EXPECT_EQ(by_count.collect(*oldest), std::nullopt);

  HeldBytes by_size(10, 10);
  const auto first = by_size.hold("123456");
  // 6 + 6 = 12 bytes is over 10, so the first entry goes and 6 bytes remain.
  const auto next = by_size.hold("abcdef");
  EXPECT_EQ(by_size.collect(*first), std::nullopt);
  EXPECT_EQ(by_size.collect(*next), "abcdef");
  // One answer larger than the whole limit is still handed over.
  const auto large = by_size.hold(std::string(11, 'y'));
  EXPECT_EQ(by_size.collect(*large), std::string(11, 'y'));
}

}  // namespace
}  // namespace quillory::platform::gtk
