// The X server time of the user's latest action that asked the program for
// one of its windows from outside them: a press of one of its global
// shortcuts, or the launch a second start came from. A window manager that
// prevents focus stealing gives a window the focus only for a time later
// than the user's last action elsewhere; GDK's own user time counts only
// the actions in the program's windows, which are older than a hotkey
// pressed in another program.
//
//   user_time_note(key.time);                              // the press of a grabbed chord
//   gtk_window_present_with_time(w, user_time_for(display));
//
// Times are compared as X server times, which wrap around. Main thread only.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>

namespace quillory::platform::gtk {

// 0 (no time) is ignored.
void user_time_note(std::uint32_t time);

// The later of the noted time and GDK's user time of `display`; 0 when
// neither is known (GDK then takes its own).
[[nodiscard]] std::uint32_t user_time_for(GdkDisplay* display);

// Whether X server time `a` is later than `b`; no time (0) as `b` is
// earlier than any.
[[nodiscard]] constexpr bool user_time_later(std::uint32_t a, std::uint32_t b) {
  return b == 0 || (a != 0 && static_cast<std::int32_t>(a - b) > 0);
}

}  // namespace quillory::platform::gtk
