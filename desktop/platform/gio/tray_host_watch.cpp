/*
 * Keeps the shared flag in step with whether the tray host's bus name has an owner. GIO runs
 * on_appeared and on_vanished in the main context that was thread-default at construction, so a
 * watch hears nothing unless that context is run.
 */
#include "desktop/platform/gio/tray_host_watch.h"

#include <gio/gio.h>

namespace quillory::platform {

namespace {

using Shared = std::shared_ptr<std::atomic<bool>>;

void on_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
  (*static_cast<Shared*>(data))->store(true);
}

void on_vanished(GDBusConnection*, const gchar*, gpointer data) { (*static_cast<Shared*>(data))->store(false); }

void free_shared(gpointer data) { delete static_cast<Shared*>(data); }

}  // namespace

TrayHostWatch::TrayHostWatch(const std::optional<std::string>& bus_address) {
  // The watch owns this heap copy of the shared pointer and deletes it through free_shared, so a
  // late callback still finds the flag.
  auto* shared = new Shared(present_);
  if (!bus_address) {
    watch_id_ = g_bus_watch_name(G_BUS_TYPE_SESSION, kTrayHostName, G_BUS_NAME_WATCHER_FLAGS_NONE, &on_appeared,
                                 &on_vanished, shared, &free_shared);
    return;
  }
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      bus_address->c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (bus == nullptr) {
    // No watch exists to correct the flag or free the copy, so both happen here.
    present_->store(false);
    free_shared(shared);
    return;
  }
  watch_id_ = g_bus_watch_name_on_connection(bus, kTrayHostName, G_BUS_NAME_WATCHER_FLAGS_NONE, &on_appeared,
                                             &on_vanished, shared, &free_shared);
  g_object_unref(bus);  // the watch keeps its own reference
}

TrayHostWatch::~TrayHostWatch() {
  if (watch_id_ != 0) g_bus_unwatch_name(watch_id_);
}

}  // namespace quillory::platform
