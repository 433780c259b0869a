// Global shortcuts on X11: each chord is an XGrabKey on the root window, also
// with Caps Lock and Num Lock held, so the lock keys never hide a press. A
// grab another client holds (BadAccess, caught with GDK's error trap and an
// XSync) or a key missing from the keyboard map is refused. Presses reach the
// handler through a GDK event filter on the loop; releases are ignored. Each
// press's time is noted as the user's latest action (user_time.h), so the
// window it opens may take the focus from the program the user was in.
//
// Under Wayland the grabs are XWayland's: they see keys only while an X11
// window has the focus.
//
// Threads: grab and release hop to the GTK loop and wait there; the handler
// runs on the loop. Made and destroyed on the loop.
#pragma once

#include <memory>

#include "desktop/platform/hotkeys.h"

namespace quillory::platform::gtk {

// None when the display is not an X11 display.
[[nodiscard]] std::shared_ptr<GlobalShortcuts> x11_shortcuts_new();

}  // namespace quillory::platform::gtk
