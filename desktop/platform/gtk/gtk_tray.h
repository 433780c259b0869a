// The tray on Linux: an AppIndicator (StatusNotifierItem over D-Bus, its menu
// a GtkMenu exported with dbusmenu) and libnotify notifications.
//
// The indicator has no left click: its secondary activation (a middle click)
// chooses the icon's `secondary` entry. A session without a tray host does
// not fail the build; the indicator shows itself once a host appears, and
// host_present follows the session bus from the tray's making on. Without a
// StatusNotifier host the indicator docks in an XEmbed tray where the screen
// has one, and host_present counts that tray too.
//
// Threads: build and set_enabled on the GTK loop; post and notify from any
// thread (notify blocks on the notification service for a moment).
#pragma once

#include <memory>
#include <string>

#include "desktop/platform/tray.h"

namespace quillory::platform::gtk {

// `app_name` is the name notifications are sent under.
[[nodiscard]] std::shared_ptr<Tray> gtk_tray_new(std::string app_name);

}  // namespace quillory::platform::gtk
