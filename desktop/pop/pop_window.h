// The Pop window: the small quick-capture window, labelled "pop".
//
// pop_window_open (the hotkey, the tray, `--quick`) runs the open task on the
// blocking pool under the window lock: after waiting up to 2 seconds for a
// Pop window still being destroyed, it makes a new window (hidden, placed in
// the middle of the work area of the monitor under the pointer; the page's
// first `pop_opened` shows it) or shows the existing one (placed again only
// when hidden; "pop-opened" tells its page). Each show raises the focus
// generation and brings the window to the front; an open slower than its
// target (800 ms new, 300 ms existing) is logged.
//
// Losing the focus starts the click-away: 150 ms later, unless the focus came
// back, the window is hidden, its text is asked for with "pop-handoff" and
// kept (empty text clears the kept text, text over 1 MiB is refused), and the
// window is destroyed unless `keepPopWarm` is on. A close request drops the
// kept text; closing the main window without the tray, and quitting, destroy
// the window and drop the text (pop_window_hide).
//
// Threads: the window event hook runs on the shell's loop and never waits;
// everything else runs on the blocking pool, each holding the window lock
// for its whole run.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "desktop/app/app_handle.h"
#include "desktop/app/app_state.h"
#include "desktop/platform/window_shell.h"
#include "desktop/pop/pop_state.h"

namespace quillory::desktop {

inline constexpr std::chrono::milliseconds kClickAwayDelay{150};
inline constexpr std::chrono::milliseconds kHandoffTimeout{3000};

// Registers PopState and the closer that closing and quitting use.
void pop_register(AppHandle& handle);

void pop_window_open(const std::shared_ptr<AppHandle>& handle);
void pop_window_hide(AppHandle& handle);
void pop_apply_keep_warm(AppHandle& handle);
[[nodiscard]] bool pop_keep_warm(AppState* app);
// The page's first pop_opened of a new window shows it.
void pop_first_show(PopState& state, AppHandle& handle);
// pop_close's window work: hide, drop the kept text, destroy unless warm.
void pop_close_window(PopState& state, AppHandle& handle);
void pop_window_event(const std::shared_ptr<AppHandle>& handle, std::string_view label,
                      platform::WindowEventKind kind);
// The click-away itself, on the blocking pool (the task calls it after its
// 150 ms); `generation` is the value the focus loss produced.
void pop_click_away(AppHandle& handle, std::uint64_t generation, std::chrono::milliseconds handoff_timeout);
[[nodiscard]] platform::ShellStatus pop_window_place(platform::WindowShell& shell);

}  // namespace quillory::desktop
