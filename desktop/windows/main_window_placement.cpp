/*
 * Restores the main window's saved place and pulls the window back when its frame is out of reach.
 * placement_restore queues its two steps straight on the shell's loop, while
 * placement_displays_changed goes through the async runtime, which then queues a check and a
 * possible maximize there. Both paths use placement_bring_into_reach: it gathers the readings,
 * lets placement_reach_target choose a frame and has placement_move_frame carry it out. The
 * check_pending flag in MainWindowState keeps a burst of display changes from starting one check
 * each.
 */
#include "desktop/windows/main_window_placement.h"

#include <algorithm>
#include <limits>
#include <string>

#include <asio/post.hpp>

#include "desktop/logging/log.h"
#include "desktop/windows/main_window.h"
#include "desktop/windows/window_access.h"
#include "desktop/windows/window_look.h"
#include "desktop/windows/window_state_file.h"

namespace quillory::desktop {

namespace {

constexpr std::string_view kMain = kMainWindowLabel;

// Subtracts in 64 bits, where two 32-bit values cannot overflow, then clamps: the lowest 32-bit
// value minus 1 stays the lowest value.
std::int32_t saturating_sub(std::int32_t a, std::int32_t b) {
  const std::int64_t v = std::int64_t{a} - b;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

void warn(const std::string& text) { log_warn(kLogPlacement, text); }

// Puts back the saved size, position and full-screen state.
platform::ShellStatus restore_place(platform::WindowShell& shell, const platform::WindowPlace& saved) {
  // Stops at the first failure, so a window whose size was refused is neither moved nor made full
  // screen.
  if (auto s = shell.set_inner_size(kMain, saved.width, saved.height); !s) return s;
  if (auto s = shell.set_position(kMain, saved.x, saved.y); !s) return s;
  // A saved false sends nothing; it does not take a window out of full screen.
  if (saved.fullscreen) return shell.set_fullscreen(kMain, true);
  return {};
}

}  // namespace

std::optional<platform::WindowFrame> window_frame_measure(platform::WindowShell& shell, std::string_view label) {
  auto frame = shell.frame(label);
  if (!frame) {
    warn("the main window's frame could not be measured, so it was left where it was");
    return std::nullopt;
  }
  return *frame;
}

// Moves first, then corrects the size, then the position, measuring the frame again after each
// change. False means a measurement failed, which can happen after the window was already
// unmaximized or moved; an error comes from a shell call that failed.
platform::ShellResult<bool> placement_move_frame(platform::WindowShell& shell, const Rect& r) {
  QUILLORY_TRY_ASSIGN(auto maximized, shell.is_maximized(kMain));
  // The window leaves the maximized state first, so that the frame measured and moved below is its
  // normal one. Maximizing it again is left to the callers of placement_bring_into_reach.
  if (maximized) {
    QUILLORY_TRY(shell.unmaximize(kMain));
  }
  auto f = window_frame_measure(shell, kMain);
  if (!f) return false;
  // The shell places the outer window, but r describes the visible frame, so the border between
  // them is taken off: with the window at 0, its visible frame at 10 and a target of 100, x
  // becomes 90.
  const std::int32_t x = saturating_sub(r.x, saturating_sub(f->visible.x, f->window.x));
  const std::int32_t y = saturating_sub(r.y, saturating_sub(f->visible.y, f->window.y));
  QUILLORY_TRY(shell.set_position(kMain, x, y));
  // Sent twice: the first move may land before a window manager's own.
  QUILLORY_TRY(shell.set_position(kMain, x, y));
  // The old measurement no longer counts here, since a window that lands on a monitor with another
  // scale can change its size.
  f = window_frame_measure(shell, kMain);
  if (!f) return false;
  if (f->visible.width != r.width || f->visible.height != r.height) {
    QUILLORY_TRY_ASSIGN(auto inner, shell.inner_size(kMain));
    // Adds the missing visible pixels to the inner size, so the frame's thickness needs no
    // separate reading: wanting 900 with 880 visible and 860 inside gives 880. A result below 1
    // becomes 1, and one beyond 32 bits keeps the present inner size.
    auto dim = [](std::uint32_t want, std::uint32_t inner_dim, std::uint32_t visible_dim) -> std::uint32_t {
      const std::int64_t v = std::int64_t{want} + inner_dim - visible_dim;
      if (v < 1) return 1;
      if (v > 4294967295LL) return inner_dim;
      return static_cast<std::uint32_t>(v);
    };
    QUILLORY_TRY(shell.set_inner_size(kMain, dim(r.width, inner.first, f->visible.width),
                                      dim(r.height, inner.second, f->visible.height)));
    f = window_frame_measure(shell, kMain);
    if (!f) return false;
  }
  // The window may not have taken exactly the size asked for, so the position is worked out from
  // the frame it really has, and a window already there gets no further move.
  const auto [px, py] = frame_position_for(r, f->window, f->visible);
  if (px != f->window.x || py != f->window.y) {
    QUILLORY_TRY(shell.set_position(kMain, px, py));
  }
  return true;
}

ReachOutcome placement_bring_into_reach(platform::WindowShell& shell) {
  auto failed = [](const std::string& error) {
    warn("the main window could not be brought into reach: " + error);
    return ReachOutcome::failed;
  };
  auto minimized = shell.is_minimized(kMain);
  if (!minimized) return failed(minimized.error());
  if (*minimized) return ReachOutcome::in_reach;
  auto f = window_frame_measure(shell, kMain);
  if (!f) return ReachOutcome::failed;
  auto monitors = shell.monitors();
  if (!monitors) return failed(monitors.error());
  // The pointer is optional: when it cannot be read, the target falls back to the monitor holding
  // (0, 0), and the check goes on.
  std::optional<Point> cursor;
  if (auto c = shell.cursor()) cursor = *c;
  auto scale = shell.scale(kMain);
  if (!scale) return failed(scale.error());
  // Has to be read before the move, because placement_move_frame unmaximizes the window. The
  // target carries the value through to the outcome.
  auto maximized = shell.is_maximized(kMain);
  if (!maximized) return failed(maximized.error());
  const ReachTarget target = placement_reach_target(f->visible, *scale, *maximized, *monitors, cursor);
  if (target.in_reach) return ReachOutcome::in_reach;
  auto moved = placement_move_frame(shell, target.frame);
  if (!moved) return failed(moved.error());
  // False comes from a failed measurement, which window_frame_measure has logged already, so no
  // second warning is written.
  if (!*moved) return ReachOutcome::failed;
  return target.maximized ? ReachOutcome::moved_maximized : ReachOutcome::in_reach;
}

namespace {

// The saved place: moved aside past every monitor, the saved size, position
// and full-screen state put back, then the reach check.
void placement_restore_place(platform::WindowShell& shell, const std::optional<platform::WindowPlace>& saved) {
  // Tells the end of the function whether the window was sent off the screen. Only then is it
  // centred after a failed check; otherwise it stays where it is.
  bool moved_aside = false;
  auto monitors = shell.monitors();
  if (!monitors) {
    warn("the monitors could not be read before the main window's restore: " + monitors.error());
  } else if (!monitors->empty()) {
    // The largest right and bottom edges, summed in 64 bits: monitors of 1920 x 1080 at (0, 0) and
    // 2880 x 1620 at (1920, 0) give (4800, 1620), a corner outside both. When an edge exceeds the
    // 32-bit range the move is skipped.
    std::int64_t far_x = std::numeric_limits<std::int64_t>::min();
    std::int64_t far_y = std::numeric_limits<std::int64_t>::min();
    for (const auto& m : *monitors) {
      far_x = std::max(far_x, std::int64_t{m.monitor.x} + m.monitor.width);
      far_y = std::max(far_y, std::int64_t{m.monitor.y} + m.monitor.height);
    }
    if (far_x <= std::numeric_limits<std::int32_t>::max() && far_y <= std::numeric_limits<std::int32_t>::max()) {
      auto s = shell.set_position(kMain, static_cast<std::int32_t>(far_x), static_cast<std::int32_t>(far_y));
      if (s) {
        moved_aside = true;
      } else {
        warn("the main window was not moved aside before its restore: " + s.error());
      }
    }
  }
  if (saved) {
    auto s = restore_place(shell, *saved);
    // The first pass may carry the window to a monitor with another scale, which can alter the
    // size just set; the second applies it with the window already there. A failure of either pass
    // reaches the warning.
    if (s) s = restore_place(shell, *saved);
    if (!s) warn("the main window's size and position were not restored: " + s.error());
  }
  // Needed without a saved place as well, since the window then still stands past the monitors and
  // this check brings it in.
  if (placement_bring_into_reach(shell) == ReachOutcome::failed && moved_aside) {
    if (auto s = shell.center(kMain); !s) warn("the main window could not be centered after its check failed: " + s.error());
  }
}

// The saved maximized state; display changes are followed through the
// shell's window events.
void placement_restore_maximized(platform::WindowShell& shell, const std::optional<platform::WindowPlace>& saved) {
  // By now the normal size and position are set, so they are what the window returns to when the
  // user unmaximizes it.
  if (saved && saved->maximized) {
    if (auto s = shell.maximize(kMain); !s) warn("the main window's maximized state was not restored: " + s.error());
  }
}

}  // namespace

void placement_restore(AppHandle& handle, const std::shared_ptr<platform::WindowShell>& shell) {
  std::optional<platform::WindowPlace> saved;
  // Without a registered file or a path, saved stays empty and both steps are still queued, so the
  // reach check runs on a first start too.
  if (auto file = handle.state<WindowStateFile>(); file && file->path) saved = window_state_read(*file->path, kMain);
  // Both steps run on the loop, where a display change's check is queued
  // too, so a check never runs beside the restore; the show request sent
  // after them is handled after them.
  std::weak_ptr<platform::WindowShell> weak = shell;
  // Each step holds its own copy of the saved place and a weak pointer: it does not keep the shell
  // alive, and does nothing if the shell or window is gone when its turn comes.
  auto on_loop = [weak, saved](void (*step)(platform::WindowShell&, const std::optional<platform::WindowPlace>&)) {
    return [weak, saved, step] {
      auto s = weak.lock();
      if (s && s->window_exists(kMain)) step(*s, saved);
    };
  };
  if (auto queued = shell->queue_on_loop(on_loop(placement_restore_place)); !queued) {
    warn("the main window's saved place was not restored: " + queued.error());
  }
  if (auto queued = shell->queue_on_loop(on_loop(placement_restore_maximized)); !queued) {
    warn("the main window's maximized state was not restored, and it will not follow display changes: " +
         queued.error());
  }
}

namespace {

// Started by a display change on the async runtime; it never waits.
void placement_recheck_task(const std::weak_ptr<AppHandle>& weak, const std::shared_ptr<MainWindowState>& state) {
  auto handle = weak.lock();
  if (!handle) return;
  auto shell = window_shell(*handle);
  if (!shell) {
    warn("the main window's reach was not checked after a display change: the shell is not running");
    return;
  }
  // Closure A hands its outcome to closure B through this flag; both run on
  // the loop, A first, so one check never overlaps another.
  auto maximize_again = std::make_shared<bool>(false);
  auto queued_check = shell->queue_on_loop([weak, state, maximize_again] {
    state->check_pending.store(false);
    // Handle and shell are looked up anew on the loop, so a queued check keeps neither of them
    // alive.
    auto h = weak.lock();
    if (!h) return;
    auto s = window_shell(*h);
    if (!s || !s->window_exists(kMain)) return;
    *maximize_again = placement_bring_into_reach(*s) == ReachOutcome::moved_maximized;
  });
  if (!queued_check) {
    warn("the main window's reach was not checked after a display change: " + queued_check.error());
    return;
  }
  // Queued whatever the check will find, because its result is not known on this thread; the flag
  // is read when the step runs.
  auto queued_maximize = shell->queue_on_loop([weak, maximize_again] {
    if (!*maximize_again) return;
    auto h = weak.lock();
    if (!h) return;
    auto s = window_shell(*h);
    if (!s || !s->window_exists(kMain)) return;
    if (auto done = s->maximize(kMain); !done) {
      warn("the main window was not maximized again after a display change: " + done.error());
    }
  });
  if (!queued_maximize) warn("the main window was not maximized again after a display change: " + queued_maximize.error());
}

}  // namespace

void placement_displays_changed(const std::shared_ptr<AppHandle>& handle) {
  auto state = handle->state<MainWindowState>();
  // The exchange tests and sets in one step, so when several changes arrive together just one of
  // them posts a task.
  if (!state || state->check_pending.exchange(true)) return;
  std::weak_ptr<AppHandle> weak = handle;
  asio::post(handle->runtime().io(), [weak, state] { placement_recheck_task(weak, state); });
}

}  // namespace quillory::desktop
