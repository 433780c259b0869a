// Where a window belongs, as pure computations on rectangles (physical
// pixels), shared by the main window's reach check and the Pop window.
//
// - placement_reach_target: is the top strip of a window's visible frame
//   (30 logical pixels high, at least 100 wide) inside some monitor's work
//   area? If not, where should the visible frame go: centred in the work
//   area of the monitor under the pointer (else the one holding (0, 0), else
//   the first), keeping its logical size, at least 900 x 600 logical pixels
//   and at most the work area.
// - frame_position_for: the window position that puts a visible frame
//   centred in (or, when as large or larger, at the corner of) a target.
// - pop_monitor_for / pop_size_on / pop_position_in: the Pop window's
//   monitor (under the pointer, else the only one, else the nearest by
//   squared distance, earlier first on a tie), its 560 x 300 logical size on
//   that monitor and its centred place in the work area.
//
// All sums and differences saturate at the signed 32-bit limits; a centre
// that leaves the range falls back to the area's own corner. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "desktop/platform/window_shell.h"

namespace quillory::desktop {

using platform::MonitorArea;
using platform::Point;
using platform::Rect;

struct ReachTarget {
  bool in_reach = true;
  Rect frame;  // where the visible frame belongs when not in reach
  bool maximized = false;
};

[[nodiscard]] ReachTarget placement_reach_target(const Rect& visible, double window_scale, bool maximized,
                                                 std::span<const MonitorArea> monitors,
                                                 std::optional<Point> cursor);

[[nodiscard]] std::pair<std::int32_t, std::int32_t> frame_position_for(const Rect& target, const Rect& window,
                                                                       const Rect& visible);

// Rounds to the nearest integer, halves away from zero, clamped to 0 ... 2^32-1.
[[nodiscard]] std::uint32_t round_pixels(double value);

[[nodiscard]] std::optional<std::size_t> pop_monitor_for(std::span<const MonitorArea> monitors, Point cursor);
[[nodiscard]] std::pair<std::uint32_t, std::uint32_t> pop_size_on(double scale);
[[nodiscard]] std::pair<std::int32_t, std::int32_t> pop_position_in(const Rect& work, std::uint32_t width,
                                                                    std::uint32_t height);

inline constexpr int kPopLogicalWidth = 560;
inline constexpr int kPopLogicalHeight = 300;

}  // namespace quillory::desktop
