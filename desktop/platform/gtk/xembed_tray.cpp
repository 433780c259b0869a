/*
 * Builds the selection's name from the default screen's number (screen 0 gives
 * _NET_SYSTEM_TRAY_S0) and closes its connection before answering, whether or not an owner was
 * found.
 */
#include "desktop/platform/gtk/xembed_tray.h"

#include <X11/Xlib.h>

namespace quillory::platform::gtk {

bool xembed_tray_present(const std::string& display_name) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (display == nullptr) return false;
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
  const Atom selection = XInternAtom(display, name.c_str(), False);
  const bool owned = XGetSelectionOwner(display, selection) != None;
  XCloseDisplay(display);
  return owned;
}

}  // namespace quillory::platform::gtk
