// The random colour a new stack gets when none was chosen.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "core/store/stacks/stack_writes.h"

namespace quillory {
namespace {

TEST(ColourPickTest, PicksOnlyFromTheCandidatesAndReachesEachOfThem) {
  EXPECT_EQ(slice_pick_random({}), std::nullopt);
  const std::array one = {PaperColor::teal};
  for (int i = 0; i < 20; ++i) EXPECT_EQ(slice_pick_random(one), PaperColor::teal);

  // 2,000 picks from three candidates miss one with odds far below 1e-300.
  const std::array three = {PaperColor::pink, PaperColor::gray, PaperColor::orange};
  std::set<PaperColor> seen;
  for (int i = 0; i < 2000; ++i) {
    const auto c = slice_pick_random(three);
    ASSERT_TRUE(c);
    seen.insert(*c);
  }
  EXPECT_EQ(seen, (std::set<PaperColor>(three.begin(), three.end())));
}

}  // namespace
}  // namespace quillory
