// The foreground hand-off: brings a shown window of the program to the front
// with keyboard focus, as far as the window system allows, without touching
// a hidden or minimised window. The shell does the checks on its loop thread
// in this order (visible, not minimised, not already active) and only then
// presents the window with the time of the user's latest action that asked
// for the program (a global shortcut's press, a second launch); nothing else
// forces the focus. A window the window manager leaves without the focus
// gets an info line.
//
// Threads: any thread; queues the hand-off and never waits for it, and logs
// its own failures.
#pragma once

#include <string_view>

#include "desktop/platform/window_shell.h"

namespace quillory::desktop {

inline constexpr std::string_view kLogForeground = "quillory_desktop_lib::foreground";

void window_foreground(platform::WindowShell& shell, std::string_view label);

// Grants a running instance the right to take the foreground before a second
// launch hands it the command line. X11 has no such right to grant: the
// running instance uses the second launch's activation time instead, as it
// uses a global shortcut's press time.
inline void foreground_allow_running_instance(std::string_view /*application_id*/) {}

// The order of the hand-off's checks: true when the window is to be presented.
[[nodiscard]] constexpr bool foreground_wanted(bool visible, bool minimized, bool active) {
  return visible && !minimized && !active;
}

}  // namespace quillory::desktop
