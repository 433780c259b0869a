// The tray indicator: the StatusNotifier item the panel shows, which docks
// a status icon of its own making in an XEmbed tray when no StatusNotifier
// host is there. Main thread.
#pragma once

// The indicator's header still names GTK types it marks deprecated.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <libayatana-appindicator/app-indicator.h>
#pragma GCC diagnostic pop

namespace quillory::platform::gtk {

// A new indicator with the id and icon name given, in the application status
// category; its status starts passive, as the library's own does.
[[nodiscard]] AppIndicator* tray_indicator_new(const char* id, const char* icon_name);

}  // namespace quillory::platform::gtk
