#include "desktop/platform/gio/tray_host_watch.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "desktop/platform/gio/private_bus_test_support.h"

namespace quillory::platform {
namespace {

// A tray host of the test's own: a bus connection that owns the watcher's
// name until it closes, as a panel does until it quits.
class FakeTrayHost {
 public:
  explicit FakeTrayHost(const std::string& address) {
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (bus_ == nullptr) return;
    GVariant* owned = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", kTrayHostName, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (owned != nullptr) {
      guint32 reply = 0;
      g_variant_get(owned, "(u)", &reply);
      owns_ = reply == 1;  // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
      g_variant_unref(owned);
    }
  }
  ~FakeTrayHost() { quit(); }
  [[nodiscard]] bool owns() const { return owns_; }
  void quit() {
    if (bus_ == nullptr) return;
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(std::exchange(bus_, nullptr));
  }

 private:
  GDBusConnection* bus_ = nullptr;
  bool owns_ = false;
};

// Runs the test's own main context, where the watch hears the bus, until
// `done` holds or five seconds pass: each turn sleeps until the bus or the
// deadline wakes it.
bool heard(GMainContext* context, const std::function<bool()>& done) {
  bool late = false;
  GSource* deadline = g_timeout_source_new_seconds(5);
  g_source_set_callback(
      deadline,
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &late, nullptr);
  g_source_attach(deadline, context);
  while (!done() && !late) g_main_context_iteration(context, TRUE);
  g_source_destroy(deadline);
  g_source_unref(deadline);
  return done();
}

TEST(TrayHostWatch, FollowsAHostThatComesAndGoes) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  {
    TrayHostWatch watch(bus.address());
    EXPECT_TRUE(heard(context, [&] { return !watch.present(); })) << "a session without a host has none";
    FakeTrayHost host(bus.address());
    ASSERT_TRUE(host.owns());
    EXPECT_TRUE(heard(context, [&] { return watch.present(); })) << "a host that appears is seen";
    host.quit();
    EXPECT_TRUE(heard(context, [&] { return !watch.present(); })) << "a host that goes away is missed";
  }
  // The unwatch may leave bus traffic queued here; it must find nothing freed.
  while (g_main_context_iteration(context, FALSE) != FALSE) {
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

TEST(TrayHostWatch, WithoutABusThereIsNoHost) {
  TrayHostWatch watch(std::string("unix:path=/nonexistent/quillory-no-bus"));
  EXPECT_FALSE(watch.present());
}

}  // namespace
}  // namespace quillory::platform
