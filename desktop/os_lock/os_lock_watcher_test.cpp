#include "desktop/os_lock/os_lock_watcher.h"

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <atomic>
#include <future>
#include <thread>

#include "desktop/app/app_test_support.h"
#include "desktop/app/vault_slot.h"
#include "desktop/logging/log.h"
#include "desktop/native/hello/private_session_test_support.h"

namespace quillory::desktop {
namespace {

using namespace std::chrono_literals;

native::testing::PrivateSession* bus = nullptr;

// GLib's criticals (a misuse of GLib, such as removing a source that is not
// there), counted; every message still goes to GLib's own writer.
std::atomic<int> glib_criticals{0};
GLogWriterOutput count_criticals(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer data) {
  if ((level & G_LOG_LEVEL_CRITICAL) != 0) ++glib_criticals;
  return g_log_writer_default(level, fields, n, data);
}

class BusEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_log_set_writer_func(count_criticals, nullptr, nullptr);
    bus = new native::testing::PrivateSession();
  }
  void TearDown() override {
    delete bus;
    bus = nullptr;
  }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new BusEnvironment);

constexpr const char* kOurSession = "/org/freedesktop/login1/session/_3test";
constexpr const char* kDisplaySession = "/org/freedesktop/login1/session/_32";
constexpr const char* kNamedSession = "/org/freedesktop/login1/session/c7";
constexpr const char* kManagerXml =
    "<node><interface name='org.freedesktop.login1.Manager'>"
    "<method name='GetSessionByPID'><arg type='u' direction='in'/><arg type='o' direction='out'/></method>"
    "<method name='GetSession'><arg type='s' direction='in'/><arg type='o' direction='out'/></method>"
    "</interface></node>";

// How the fake logind knows this test process.
enum class Caller {
  in_session,  // started from a terminal: its own session scope
  // started by the user's service manager (the desktop's menu, autostart):
  // GetSessionByPID fails as logind's does; GetSession knows "auto" (the
  // display session) and "c7"
  outside_sessions,
};

// One connection to the private bus, served on its own thread: it can own
// names, answer logind's GetSessionByPID and emit signals.
class FakePeer {
 public:
  FakePeer() : ctx_(g_main_context_new()), loop_(g_main_loop_new(ctx_, FALSE)) {
    std::promise<void> ready;
    thread_ = std::thread([&] {
      g_main_context_push_thread_default(ctx_);
      GError* e = nullptr;
      conn_ = g_dbus_connection_new_for_address_sync(
          bus->address().c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &e);
      g_clear_error(&e);
      ready.set_value();
      g_main_loop_run(loop_);
      if (registration_ != 0) g_dbus_connection_unregister_object(conn_, registration_);
      g_main_context_pop_thread_default(ctx_);
    });
    ready.get_future().wait();
  }
  ~FakePeer() {
    g_main_loop_quit(loop_);
    thread_.join();
    if (conn_ != nullptr) {
      g_dbus_connection_close_sync(conn_, nullptr, nullptr);
      g_object_unref(conn_);
    }
    g_main_loop_unref(loop_);
    g_main_context_unref(ctx_);
  }

  void own(const char* name) {
    GVariant* r = g_dbus_connection_call_sync(conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 4u),
                                              G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    g_variant_unref(r);
  }

  // Serves org.freedesktop.login1.Manager's session lookups.
  void serve_login1(Caller caller = Caller::in_session) {
    caller_ = caller;
    std::promise<void> done;
    auto job = [&] {
      GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kManagerXml, nullptr);
      static const GDBusInterfaceVTable vtable = {&FakePeer::login1_call, nullptr, nullptr, {}};
      registration_ = g_dbus_connection_register_object(conn_, "/org/freedesktop/login1", info->interfaces[0],
                                                        &vtable, this, nullptr, nullptr);
      g_dbus_node_info_unref(info);
      done.set_value();
    };
    invoke(job);
    done.get_future().wait();
    own("org.freedesktop.login1");
  }

  void emit(const char* path, const char* iface, const char* member, GVariant* params) {
    g_dbus_connection_emit_signal(conn_, nullptr, path, iface, member, params, nullptr);
    g_dbus_connection_flush_sync(conn_, nullptr, nullptr);
  }
  void session_properties(const char* path, const char* key, bool value) {
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", key, g_variant_new_boolean(value));
    emit(path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
         g_variant_new("(sa{sv}as)", "org.freedesktop.login1.Session", &changed, nullptr));
  }

 private:
  template <class F>
  void invoke(F& job) {
    g_main_context_invoke(
        ctx_,
        [](gpointer p) -> gboolean {
          (*static_cast<F*>(p))();
          return G_SOURCE_REMOVE;
        },
        &job);
  }

  static void login1_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                          GVariant* params, GDBusMethodInvocation* call, gpointer p) {
    const auto caller = static_cast<FakePeer*>(p)->caller_;
    if (std::string_view(method) == "GetSessionByPID") {
      if (caller == Caller::in_session) {
        g_dbus_method_invocation_return_value(call, g_variant_new("(o)", kOurSession));
      } else {
        g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.login1.NoSessionForPID",
                                                   "PID does not belong to any known session");
      }
      return;
    }
    const gchar* name = nullptr;
    g_variant_get(params, "(&s)", &name);
    const std::string_view asked(name);
    // "auto" is the caller's own session, else the user's display session.
    if (asked == "auto") {
      g_dbus_method_invocation_return_value(
          call, g_variant_new("(o)", caller == Caller::in_session ? kOurSession : kDisplaySession));
    } else if (asked == "c7") {
      g_dbus_method_invocation_return_value(call, g_variant_new("(o)", kNamedSession));
    } else {
      g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.login1.NoSuchSession", "No such session");
    }
  }

  GMainContext* ctx_;
  GMainLoop* loop_;
  std::thread thread_;
  GDBusConnection* conn_ = nullptr;
  guint registration_ = 0;
  Caller caller_ = Caller::in_session;
};

class OsLockWatcherTest : public ::testing::Test, public AppFixture {
 protected:
  void SetUp() override {
    if (!bus->bus_ok()) GTEST_SKIP() << bus->why();
  }
  // `named`: the session the desktop names (empty: none).
  std::unique_ptr<OsLockWatcher> start(std::chrono::milliseconds login1_wait = 3min, std::string named = "") {
    return os_lock_watcher_start(
        [this] {
          ++taken;
          return app;
        },
        OsLockSettings{bus->address(), bus->address(), login1_wait, std::move(named)});
  }
  void open_session() {
    auto s = vault_session_new(SecretBytes(32), "key", time_now_ms(), 15);
    ASSERT_TRUE(emit_vault_unlocked(*app, s, 15, vault_lock_count(*app)));
  }
  bool session_open() {
    std::lock_guard g(app->vault_mutex);
    return app->vault.session != nullptr;
  }
  int os_locks() {
    int n = 0;
    for (const auto& e : shell->events("main")) n += e.name == "vault-locked" && e.payload == R"({"reason":"osLock"})";
    return n;
  }
  // Generous: each lock's scrub writes and checkpoints the store, and on a
  // machine busy with other test programs those syncs can hold every pool
  // thread for seconds before the next lock gets one.
  static bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  // Signals the watcher took as locks: it looks for the application once
  // for each, on its own thread, in the order they came.
  std::atomic<int> taken{0};
};

TEST_F(OsLockWatcherTest, EachLockSignalLocksTheVaultAndTheRestAreIgnored) {
  FakePeer desktop;
  desktop.serve_login1();
  desktop.own("org.gnome.ScreenSaver");
  desktop.own("org.freedesktop.ScreenSaver");
  auto watcher = start();
  ASSERT_TRUE(watcher);
  ASSERT_TRUE(eventually([&] { return watcher->logind_watching() && watcher->screensaver_watching(); }));

  const std::vector<std::pair<const char*, std::function<void()>>> locking = {
      {"Lock", [&] { desktop.emit(kOurSession, "org.freedesktop.login1.Session", "Lock", nullptr); }},
      {"LockedHint", [&] { desktop.session_properties(kOurSession, "LockedHint", true); }},
      {"Active false", [&] { desktop.session_properties(kOurSession, "Active", false); }},
      {"GNOME screensaver",
       [&] { desktop.emit("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", g_variant_new("(b)", TRUE)); }},
      {"freedesktop screensaver", [&] {
         desktop.emit("/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", g_variant_new("(b)", TRUE));
       }}};
  int expected = 0;
  for (const auto& [what, send] : locking) {
    open_session();
    send();
    ++expected;
    EXPECT_TRUE(eventually([&] { return os_locks() == expected; })) << what;
  }

  FakePeer stranger;
  open_session();
  desktop.emit(kOurSession, "org.freedesktop.login1.Session", "Unlock", nullptr);
  desktop.emit("/org/freedesktop/login1/session/c2", "org.freedesktop.login1.Session", "Lock", nullptr);
  desktop.session_properties(kOurSession, "LockedHint", false);
  desktop.session_properties(kOurSession, "Active", true);
  desktop.emit("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", g_variant_new("(b)", FALSE));
  stranger.emit(kOurSession, "org.freedesktop.login1.Session", "Lock", nullptr);
  stranger.emit("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", g_variant_new("(b)", TRUE));
  std::this_thread::sleep_for(400ms);
  EXPECT_TRUE(session_open());
  EXPECT_EQ(os_locks(), expected);

  // Already locked: no event, but an unlock under way loses.
  blocking([&] {
    vault_lock(*app, LockReason::manual);
    return 0;
  });
  const auto count = vault_lock_count(*app);
  desktop.emit(kOurSession, "org.freedesktop.login1.Session", "Lock", nullptr);
  EXPECT_TRUE(eventually([&] { return vault_lock_count(*app) == count + 1; }));
  EXPECT_EQ(os_locks(), expected);
}

TEST_F(OsLockWatcherTest, WithoutLogindAtStartItWaitsForTheNameAndTriesOnceMore) {
  FakePeer desktop;
  desktop.own("org.gnome.ScreenSaver");
  auto watcher = start(10s);
  ASSERT_TRUE(eventually([&] { return watcher->screensaver_watching(); }));
  EXPECT_FALSE(watcher->logind_watching());
  desktop.serve_login1();
  ASSERT_TRUE(eventually([&] { return watcher->logind_watching(); }));
  open_session();
  // The bus may see the signal before the match rule the late subscription
  // just sent, so the lock is sent again until it lands; once the Vault is
  // locked, a repeat sends no second event.
  auto last_sent = std::chrono::steady_clock::time_point{};
  EXPECT_TRUE(eventually([&] {
    if (os_locks() == 1) return true;
    if (std::chrono::steady_clock::now() - last_sent > 500ms) {
      desktop.emit(kOurSession, "org.freedesktop.login1.Session", "Lock", nullptr);
      last_sent = std::chrono::steady_clock::now();
    }
    return false;
  }));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(os_locks(), 1);
}

// Started from the desktop's menu or by autostart, the program is in no
// session of its own: it watches the one the desktop named, else logind's
// "auto" session, and a lock of any other session changes nothing.
TEST_F(OsLockWatcherTest, OutsideASessionItWatchesTheNamedOrTheDisplaySession) {
  struct Case {
    const char* named;  // XDG_SESSION_ID; empty: none
    const char* watched;
    const char* other;
  };
  const Case cases[] = {{"", kDisplaySession, kNamedSession},
                        {"c7", kNamedSession, kDisplaySession},
                        {"gone", kDisplaySession, kNamedSession}};
  FakePeer desktop;
  desktop.serve_login1(Caller::outside_sessions);
  int expected = 0;
  for (const auto& c : cases) {
    const std::string what = std::string("\"") + c.named + "\"";
    auto watcher = start(3min, c.named);
    ASSERT_TRUE(watcher);
    ASSERT_TRUE(eventually([&] { return watcher->logind_watching(); })) << what;
    open_session();
    // The other sessions' locks come first: by the time the watched one has
    // locked the Vault, the watcher has seen them and let them pass.
    desktop.emit(c.other, "org.freedesktop.login1.Session", "Lock", nullptr);
    desktop.emit(kOurSession, "org.freedesktop.login1.Session", "Lock", nullptr);
    desktop.session_properties(c.other, "LockedHint", true);
    desktop.emit(c.watched, "org.freedesktop.login1.Session", "Lock", nullptr);
    ++expected;
    EXPECT_TRUE(eventually([&] { return os_locks() == expected; })) << what;
    EXPECT_EQ(taken.load(), expected) << what << ": another session's lock was taken";
  }
}

// Stopped while it waits for logind (none is on the bus), the watcher takes
// its wait's timer out of its own context without a complaint from GLib.
TEST_F(OsLockWatcherTest, StoppedWhileItWaitsForLogindItLeavesNoComplaint) {
  LogCapture log;
  const int before = glib_criticals.load();
  auto watcher = start(10min);
  ASSERT_TRUE(watcher);
  ASSERT_TRUE(eventually([&] {
    return log.count("the login manager refused the session lock notification; the OS lock trigger is waiting up to 3 "
                     "minutes for the session services, then tries once more") == 1;
  }));
  watcher.reset();
  EXPECT_EQ(glib_criticals.load(), before);

  // Logind coming while it waits ends the wait the same way.
  watcher = start(10min);
  ASSERT_TRUE(eventually([&] { return log.count("the login manager refused the session lock notification; the OS "
                                                "lock trigger is waiting up to 3 minutes for the session services, "
                                                "then tries once more") == 2; }));
  FakePeer desktop;
  desktop.serve_login1();
  ASSERT_TRUE(eventually([&] { return watcher->logind_watching(); }));
  watcher.reset();
  EXPECT_EQ(glib_criticals.load(), before);
}

}  // namespace
}  // namespace quillory::desktop
