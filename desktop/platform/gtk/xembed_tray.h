// Whether an XEmbed system tray is on the screen: a client owns the screen's
// _NET_SYSTEM_TRAY_S<n> selection. Panels without a StatusNotifier host
// (trayer, stalonetray, the i3 and lxpanel trays) show icons this way, and
// the indicator docks its icon there when no StatusNotifier host is found.
//
//   if (xembed_tray_present(":0")) keep_running_hidden();
//
// Each call asks the X server on a connection of its own, so it may be made
// from any thread and holds nothing between calls; with no such display it
// answers false.
#pragma once

#include <string>

namespace quillory::platform::gtk {

[[nodiscard]] bool xembed_tray_present(const std::string& display_name);

}  // namespace quillory::platform::gtk
