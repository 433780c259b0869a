// Puts the main window where the user left it and keeps it within reach.
//
// At creation, before the window is shown: it is moved aside (past every
// monitor), its saved size, position and full-screen state are put back, the
// reach check runs, and then its saved maximized state. Later, a change of
// monitors or of the window's scale runs the reach check again (one check
// queued at a time); a window that was maximized before the check moved it
// is maximized again.
//
// The reach check: a minimised window is left alone; otherwise, when no part
// of the visible frame's top strip (100 x 30 logical pixels) lies in a work
// area, the visible frame is moved (and sized) to the target of
// placement_reach_target.
//
// Threads: placement_restore from any thread but the loop: it queues the
// restore's two steps on the shell's loop and returns, so a show request
// sent after it is handled after them. The reach check on the loop (or on
// any thread, where every call waits for the loop). The display hook on the
// loop, where it only sets a flag and starts the re-check, whose two steps
// are queued on the loop too.
#pragma once

#include <memory>
#include <string_view>

#include "desktop/app/app_handle.h"
#include "desktop/platform/window_shell.h"
#include "desktop/windows/placement_math.h"

namespace quillory::desktop {

inline constexpr std::string_view kLogPlacement = "quillory_desktop_lib::placement::app";

// 0: in reach, minimised, or moved and not maximized; 1: moved into reach and
// had been maximized; 2: the check failed or the window was not moved.
enum class ReachOutcome : std::uint8_t { in_reach = 0, moved_maximized = 1, failed = 2 };

void placement_restore(AppHandle& handle, const std::shared_ptr<platform::WindowShell>& shell);
[[nodiscard]] ReachOutcome placement_bring_into_reach(platform::WindowShell& shell);
[[nodiscard]] platform::ShellResult<bool> placement_move_frame(platform::WindowShell& shell, const Rect& target);
// Measures the main window's frame; logs and answers none on a failure.
[[nodiscard]] std::optional<platform::WindowFrame> window_frame_measure(platform::WindowShell& shell,
                                                                        std::string_view label);
// A display or scale change: unless a re-check is queued already, starts one
// on the async runtime. It queues the reach check, then the maximize it may
// ask for, on the shell's loop; the check clears the pending flag as it
// starts, so a change during a check queues the next one behind it.
void placement_displays_changed(const std::shared_ptr<AppHandle>& handle);

}  // namespace quillory::desktop
