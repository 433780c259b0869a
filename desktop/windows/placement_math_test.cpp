#include "desktop/windows/placement_math.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillory::desktop {
namespace {

MonitorArea monitor(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h, double scale = 1.0,
                    std::uint32_t taskbar = 40) {
  return MonitorArea{Rect{x, y, w, h}, Rect{x, y, w, h - taskbar}, scale};
}

TEST(PlacementReach, TopStripDecides) {
  const std::vector<MonitorArea> one{monitor(0, 0, 1920, 1080)};
  const struct {
    const char* what;
    Rect frame;
    bool in_reach;
  } cases[] = {
      {"fully inside", {100, 100, 1180, 760}, true},
      {"exactly 100 x 30 of the strip inside", {1820, 1010, 1180, 760}, true},
      {"99 pixels across", {1821, 100, 1180, 760}, false},
      {"only the lower half visible", {100, -400, 1180, 760}, false},
      {"strip under the taskbar", {100, 1020, 1180, 760}, false},
      {"off every monitor", {5000, 5000, 1180, 760}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(placement_reach_target(c.frame, 1.0, false, one, std::nullopt).in_reach, c.in_reach) << c.what;
  }
}

TEST(PlacementReach, ThresholdsFollowTheMonitorScale) {
  const std::vector<MonitorArea> hi{monitor(0, 0, 2880, 1620, 1.5, 60)};
  // 150 x 45 physical pixels are needed at 150 %.
  EXPECT_TRUE(placement_reach_target({2730, 1515, 1770, 1140}, 1.5, false, hi, std::nullopt).in_reach);
  EXPECT_FALSE(placement_reach_target({2731, 1515, 1770, 1140}, 1.5, false, hi, std::nullopt).in_reach);
  EXPECT_FALSE(placement_reach_target({100, 1516, 1770, 1140}, 1.5, false, hi, std::nullopt).in_reach);
}

TEST(PlacementReach, TargetIsCentredOnTheMonitorUnderThePointer) {
  const std::vector<MonitorArea> two{monitor(0, 0, 1920, 1080), monitor(1920, 0, 2880, 1620, 1.5, 60)};
  // A 1180 x 760 window at scale 1 moved to the 1.5 monitor keeps its logical size.
  auto t = placement_reach_target({9000, 9000, 1180, 760}, 1.0, true, two, Point{2000, 10});
  ASSERT_FALSE(t.in_reach);
  EXPECT_EQ(t.frame, (Rect{1920 + (2880 - 1770) / 2, (1560 - 1140) / 2, 1770, 1140}));
  EXPECT_TRUE(t.maximized);

  // No pointer: the monitor holding (0, 0); a small window grows to 900 x 600.
  t = placement_reach_target({9000, 9000, 400, 300}, 1.0, false, two, std::nullopt);
  EXPECT_EQ(t.frame, (Rect{(1920 - 900) / 2, (1040 - 600) / 2, 900, 600}));

  // A work area smaller than the minimum: the work area's size, at its corner.
  const std::vector<MonitorArea> tiny{monitor(-800, 0, 800, 600)};
  t = placement_reach_target({9000, 9000, 1180, 760}, 1.0, false, tiny, Point{-5000, -5000});
  EXPECT_EQ(t.frame, (Rect{-800, 0, 800, 560}));

  // No monitors: nothing to move to.
  EXPECT_TRUE(placement_reach_target({9000, 9000, 1180, 760}, 1.0, false, {}, std::nullopt).in_reach);
}

TEST(FramePosition, CentresOrCornersTheVisibleFrame) {
  const Rect target{100, 50, 1000, 800};
  // A window with a 10-pixel shadow around its visible frame.
  EXPECT_EQ(frame_position_for(target, {0, 0, 620, 420}, {10, 10, 600, 400}),
            std::make_pair(100 + 200 - 10, 50 + 200 - 10));
  EXPECT_EQ(frame_position_for(target, {0, 0, 1220, 1020}, {10, 10, 1200, 1000}), std::make_pair(90, 40));
  // Saturating at the 32-bit edge, with the centre falling back to the corner.
  const Rect edge{2147483000, 0, 4000000000u, 100};
  EXPECT_EQ(frame_position_for(edge, {0, 0, 10, 10}, {0, 0, 10, 10}).first, 2147483000);
  EXPECT_EQ(frame_position_for({-2147483647, 0, 10, 10}, {0, 0, 10, 10}, {5, 0, 5, 10}).first,
            std::numeric_limits<std::int32_t>::min());
}

TEST(PopPlacement, MonitorSizeAndPosition) {
  const std::vector<MonitorArea> two{monitor(0, 0, 1920, 1080), monitor(1920, 0, 2880, 1620, 1.5, 60)};
  EXPECT_EQ(pop_monitor_for(two, {2500, 300}), 1u);
  EXPECT_EQ(pop_monitor_for(two, {-50, 500}), 0u) << "nearest by squared distance";
  EXPECT_EQ(pop_monitor_for(two, {1920.0 + 2880 + 10, 1700}), 1u);
  // Two monitors with a gap; a pointer exactly between them ties, the first wins.
  const std::vector<MonitorArea> gap{monitor(0, 0, 100, 100), monitor(200, 0, 100, 100)};
  EXPECT_EQ(pop_monitor_for(gap, {150, 50}), 0u);
  EXPECT_EQ(pop_monitor_for(std::vector<MonitorArea>{monitor(0, 0, 10, 10)}, {500, 500}), 0u);
  EXPECT_EQ(pop_monitor_for({}, {0, 0}), std::nullopt);

  EXPECT_EQ(pop_size_on(1.5), std::make_pair(840u, 450u));
  EXPECT_EQ(pop_size_on(1.25), std::make_pair(700u, 375u));
  EXPECT_EQ(pop_size_on(1.0), std::make_pair(560u, 300u));
  EXPECT_EQ(pop_position_in({1920, 0, 2880, 1560}, 840, 450), std::make_pair(1920 + 1020, 555));
  EXPECT_EQ(pop_position_in({10, 20, 400, 200}, 560, 300), std::make_pair(10, 20)) << "never left of the area";
  EXPECT_EQ(round_pixels(2.5), 3u);
  EXPECT_EQ(round_pixels(-1), 0u);
}

}  // namespace
}  // namespace quillory::desktop
