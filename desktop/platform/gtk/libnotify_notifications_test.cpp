/*
 * Sends libnotify calls to a small notification service on a private bus and checks what arrives.
 * The service's thread runs serve, which registers an object, claims the bus name and then sets
 * ready_ or failed_, while the constructor waits for either. As the loop runs, on_call adds each
 * Notify to seen_ under mutex_, and the test reads a copy. Stopping quits the loop and joins the
 * thread, which closes its connection on the way out.
 */
#include "desktop/platform/gtk/libnotify_notifications.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop/native/hello/private_session_test_support.h"

namespace quillory::platform::gtk {
namespace {

using native::testing::PrivateSession;

// GDBus checks incoming arguments against these signatures before it calls on_call, which is why
// the handler can read them by index without checking types.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>)";

// An org.freedesktop.Notifications service on the private session bus, on a
// thread of its own, recording every Notify it is sent.
class NotificationServer {
 public:
  struct Notify {
    std::string app;
    std::string summary;
    std::string body;
  };

  explicit NotificationServer(const std::string& address) : address_(address) {
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    // The predicate also covers a result set before the wait begins. The constructor returns on
    // failure or after ten seconds too, so the caller has to check ready().
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return ready_ || failed_; });
  }
  ~NotificationServer() { stop(); }

  [[nodiscard]] bool ready() {
    std::lock_guard lock(mutex_);
    return ready_;
  }
  [[nodiscard]] std::vector<Notify> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  void stop() {
    // After an explicit stop the thread is no longer joinable, so the destructor's second call
    // does nothing.
    if (!thread_.joinable()) return;
    g_main_loop_quit(loop_);
    thread_.join();
  }

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* params, GDBusMethodInvocation* invocation, gpointer self_ptr) {
    auto* self = static_cast<NotificationServer*>(self_ptr);
    const std::string name(method);
    if (name == "Notify") {
      const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
      guint32 replaces = 0;
      // The "&s" format lends pointers into params, with nothing to free; push_back copies the
      // text into strings that outlive the call.
      g_variant_get_child(params, 0, "&s", &app);
      g_variant_get_child(params, 1, "u", &replaces);
      g_variant_get_child(params, 2, "&s", &icon);
      g_variant_get_child(params, 3, "&s", &summary);
      g_variant_get_child(params, 4, "&s", &body);
      guint32 id = 0;
      {
        std::lock_guard lock(self->mutex_);
        self->seen_.push_back({app, summary, body});
        // Read after the push, so the first id is 1; the notification protocol does not allow 0.
        id = static_cast<guint32>(self->seen_.size());
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (name == "GetCapabilities") {
      const gchar* caps[] = {"body", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "test", "1", "1.2"));
    } else {
      // CloseNotification, the one other declared method, has no output, and a null value sends an
      // empty reply.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  void serve() {
    GMainContext* context = g_main_context_new();
    // GDBus delivers calls for an object to the thread-default context it was registered under, so
    // on_call runs on this thread, inside loop_.
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    guint object = 0;
    bool owned = false;
    if (bus != nullptr && info != nullptr) {
      // Registered before the name is requested, so a client that finds the name owned also finds
      // the object.
      object = g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", info->interfaces[0], &vtable,
                                                 this, nullptr, nullptr);
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.Notifications", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
          -1, nullptr, nullptr);
      if (reply != nullptr) {
        guint32 code = 0;
        g_variant_get(reply, "(u)", &code);
        // A failed call leaves reply null and owned false, which is reported as failed_.
        owned = code == 1;
        g_variant_unref(reply);
      }
    }
    {
      // Changing the flag under the mutex keeps the constructor from testing it, missing the
      // notify and sleeping on.
      std::lock_guard lock(mutex_);
      (owned ? ready_ : failed_) = true;
    }
    changed_.notify_all();
    // Blocks until stop quits the loop; without the name the thread goes straight to the clean-up.
    if (owned) g_main_loop_run(loop_);
    if (object != 0) g_dbus_connection_unregister_object(bus, object);
    if (bus != nullptr) {
      // Closing the connection makes the bus release the name, which the test's last show depends
      // on.
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    if (info != nullptr) g_dbus_node_info_unref(info);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  std::string address_;
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  bool failed_ = false;
  std::vector<Notify> seen_;
};

TEST(LibnotifyNotifications, EachShowReachesTheServiceAndAGoneServiceIsAFailure) {
  static PrivateSession session;  // before anything reaches the session bus
  if (!session.bus_ok()) GTEST_SKIP() << session.why();
  NotificationServer server(session.address());
  ASSERT_TRUE(server.ready());

  LibnotifyNotifications notifications("Quillory");
  EXPECT_TRUE(notifications.show("A to-do is due", "Open Quillory to check your due notes."));
  EXPECT_TRUE(notifications.show("A to-do is due", "Open Quillory to check your due notes."));
  // No wait is needed: show blocks until the service replies, and on_call records the entry before
  // replying.
  const auto seen = server.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].app, "Quillory");
  EXPECT_EQ(seen[0].summary, "A to-do is due");
  EXPECT_EQ(seen[0].body, "Open Quillory to check your due notes.");

  server.stop();
  // The library is already initialised here, so the failure comes from sending the notification
  // and not from notify_init.
  EXPECT_FALSE(notifications.show("A to-do is due", "Open Quillory to check your due notes."));
}

}  // namespace
}  // namespace quillory::platform::gtk
