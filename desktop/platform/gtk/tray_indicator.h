// The tray indicator: the StatusNotifier item the panel shows, which docks
// a status icon of its own making in an XEmbed tray when no StatusNotifier
// host is there. A StatusNotifier host reports no left click; on the docked
// icon the left button's release goes to the click handler, a right click
// opens the menu and a middle click chooses the secondary target, as on the
// indicator. Main thread.
#pragma once

// The indicator's header still names GTK types it marks deprecated.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <libayatana-appindicator/app-indicator.h>
#pragma GCC diagnostic pop

#include "desktop/platform/tray.h"

namespace quillory::platform::gtk {

// A new indicator with the id and icon name given, in the application status
// category; its status starts passive, as the library's own does. The
// indicator keeps `on_click` for as long as it lives.
[[nodiscard]] AppIndicator* tray_indicator_new(const char* id, const char* icon_name, TrayClickHandler on_click);

}  // namespace quillory::platform::gtk
