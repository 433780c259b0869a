#include "desktop/main/rest_release.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillory::desktop {
namespace {

// Each step: the commands called before a tick, and whether it releases.
struct Step {
  int commands;
  bool releases;
};

TEST(RestClock, ReleasesOnceAfterAQuietIntervalThatFollowsWork) {
  const std::vector<std::vector<Step>> cases = {
      // Start-up: the first tick only counts; a quiet one then releases, once.
      {{3, false}, {0, true}, {0, false}, {0, false}},
      // Work that goes on holds the release off until it stops.
      {{1, false}, {2, false}, {5, false}, {0, true}, {0, false}},
      // Work after a release earns one more.
      {{0, false}, {0, true}, {4, false}, {0, true}, {0, false}},
      // A program that was never called still hands back what start-up left.
      {{0, false}, {0, true}, {0, false}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    RestClock clock;
    for (std::size_t i = 0; i < cases[c].size(); ++i) {
      for (int n = 0; n < cases[c][i].commands; ++n) clock.command();
      EXPECT_EQ(clock.tick(), cases[c][i].releases) << "case " << c << ", tick " << i;
    }
  }
}

TEST(RestClock, CountedHandlerCountsAndAnswersAsTheInnerOne) {
  auto clock = std::make_shared<RestClock>();
  std::vector<std::string> seen;
  auto handler = invoke_counted([&](platform::Invoke&& call) {
    seen.push_back(call.command);
    return false;
  }, clock);
  ASSERT_FALSE(clock->tick());
  platform::Invoke call;
  call.command = "stack_list";
  EXPECT_FALSE(handler(std::move(call)));
  EXPECT_EQ(seen, std::vector<std::string>{"stack_list"});
  EXPECT_FALSE(clock->tick());  // a call came in this interval
  EXPECT_TRUE(clock->tick());
}

}  // namespace
}  // namespace quillory::desktop
