/*
 * Computes where windows belong from rectangles and scales alone, without touching a window or
 * keeping state. Edges are summed in 64 bits and narrowed at the end, by clamping or by falling
 * back to a corner. The reach check and the Pop window pick their monitor with the same holds test
 * and are placed by the same centred helper.
 */
#include "desktop/windows/placement_math.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillory::desktop {

namespace {

constexpr std::int64_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();

std::int32_t saturate(std::int64_t v) { return static_cast<std::int32_t>(std::clamp(v, kMin32, kMax32)); }

bool fits(std::int64_t v) { return v >= kMin32 && v <= kMax32; }

std::int64_t right(const Rect& r) { return std::int64_t{r.x} + r.width; }
std::int64_t bottom(const Rect& r) { return std::int64_t{r.y} + r.height; }

// Left and top edges belong to the rectangle, right and bottom do not: with monitors side by side
// at 0 and 1920, a point at x 1920 is on the second alone.
bool holds(const Rect& r, double x, double y) {
  return r.x <= x && x < static_cast<double>(right(r)) && r.y <= y && y < static_cast<double>(bottom(r));
}

// start + max(0, (span - size) / 2), or start alone when that leaves the range.
std::int32_t centred(std::int32_t start, std::uint32_t span, std::uint32_t size) {
  const std::int64_t half = std::max<std::int64_t>(0, (std::int64_t{span} - std::int64_t{size}) / 2);
  const std::int64_t v = std::int64_t{start} + half;
  return fits(v) ? static_cast<std::int32_t>(v) : start;
}

}  // namespace

std::uint32_t round_pixels(double value) {
  // Written as a negation so that NaN gives 0 as well; a plain test for value <= 0 would let it
  // through to the cast.
  if (!(value > 0)) return 0;
  const double r = std::round(value);
  // Tested before the cast, since converting a double outside the target type's range is
  // undefined.
  if (r >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(r);
}

ReachTarget placement_reach_target(const Rect& f, double window_scale, bool maximized,
                                   std::span<const MonitorArea> monitors, std::optional<Point> cursor) {
  for (const MonitorArea& m : monitors) {
    const double s = m.scale;
    // Rounded up so the strip can meet the unrounded threshold below: at scale 1.25 it is 38
    // pixels against 37.5.
    const std::int64_t strip = std::min<std::int64_t>(round_pixels(std::ceil(30 * s)), f.height);
    const Rect& a = m.work;
    // Overlap of frame and work area, with a gap counted as 0: a frame from x 1820 to 3000 shares
    // 100 pixels with an area ending at 1920, just enough at scale 1.
    const std::int64_t ox = std::max<std::int64_t>(0, std::min(right(a), right(f)) - std::max<std::int64_t>(a.x, f.x));
    const std::int64_t oy =
        std::max<std::int64_t>(0, std::min(bottom(a), std::int64_t{f.y} + strip) - std::max<std::int64_t>(a.y, f.y));
    // One monitor has to meet both limits by itself; parts of the strip on neighbouring monitors
    // are not added up.
    if (static_cast<double>(ox) >= 100 * s && static_cast<double>(oy) >= 30 * s) return {};
  }
  // Answers in reach when there is nowhere to move to, which also keeps front() below from being
  // called on an empty span.
  if (monitors.empty()) return {};

  const MonitorArea* target = nullptr;
  if (cursor) {
    for (const MonitorArea& m : monitors) {
      if (holds(m.monitor, cursor->x, cursor->y)) {
        target = &m;
        break;
      }
    }
  }
  if (target == nullptr) {
    for (const MonitorArea& m : monitors) {
      if (holds(m.monitor, 0, 0)) {
        target = &m;
        break;
      }
    }
  }
  if (target == nullptr) target = &monitors.front();

  const double t = target->scale;
  const double s = window_scale > 0 ? window_scale : 1.0;
  const Rect& a = target->work;
  // Divides by the window's scale and multiplies by the target's: 1180 at scale 1 becomes 1770 at
  // 1.5, above the minimum of 1350. The work area is applied last, so on a small monitor it wins
  // over the minimum.
  const std::uint32_t w = std::min(std::max(round_pixels(f.width / s * t), round_pixels(900 * t)), a.width);
  const std::uint32_t h = std::min(std::max(round_pixels(f.height / s * t), round_pixels(600 * t)), a.height);
  return ReachTarget{false, Rect{centred(a.x, a.width, w), centred(a.y, a.height, h), w, h}, maximized};
}

std::pair<std::int32_t, std::int32_t> frame_position_for(const Rect& target, const Rect& window, const Rect& visible) {
  // With a target 1000 wide at x 100, a visible width of 600 starts at 300; a border of 10 then
  // puts the window at 290.
  const std::int32_t cx = centred(target.x, target.width, visible.width);
  const std::int32_t cy = centred(target.y, target.height, visible.height);
  const std::int32_t dx = saturate(std::int64_t{visible.x} - window.x);
  const std::int32_t dy = saturate(std::int64_t{visible.y} - window.y);
  return {saturate(std::int64_t{cx} - dx), saturate(std::int64_t{cy} - dy)};
}

std::optional<std::size_t> pop_monitor_for(std::span<const MonitorArea> monitors, Point c) {
  if (monitors.empty()) return std::nullopt;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (holds(monitors[i].monitor, c.x, c.y)) return i;
  }
  if (monitors.size() == 1) return 0;
  std::size_t best = 0;
  double best_d = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const Rect& r = monitors[i].monitor;
    // Distance to the nearest edge on each axis, 0 within the monitor's span: the point (-50, 500)
    // against a 1920 x 1080 monitor at (0, 0) gives 50 and 0, so d is 2500.
    const double dx = std::max({r.x - c.x, c.x - static_cast<double>(right(r)), 0.0});
    const double dy = std::max({r.y - c.y, c.y - static_cast<double>(bottom(r)), 0.0});
    const double d = dx * dx + dy * dy;
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

std::pair<std::uint32_t, std::uint32_t> pop_size_on(double scale) {
  return {round_pixels(kPopLogicalWidth * scale), round_pixels(kPopLogicalHeight * scale)};
}

std::pair<std::int32_t, std::int32_t> pop_position_in(const Rect& work, std::uint32_t width, std::uint32_t height) {
  return {centred(work.x, work.width, width), centred(work.y, work.height, height)};
}

}  // namespace quillory::desktop
