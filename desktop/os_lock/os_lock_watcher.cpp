/*
 * Turns lock signals from logind and the screensavers into Vault locks. One thread sets up both
 * bus connections, then runs a GLib loop whose callbacks keep a map of who owns each watched name,
 * check every signal against it and pass real locks to os_lock_on_session_event, which posts the
 * work to the pool. That map, the session path and the wait state belong to this thread and need
 * no mutex; other threads read just the two atomic flags. Destroying the watcher quits the loop,
 * and the thread undoes its own setup before it ends.
 */
#include "desktop/os_lock/os_lock_watcher.h"

#include <pthread.h>
#include <unistd.h>

#include <gio/gio.h>

#include <asio/post.hpp>
#include <atomic>
#include <cstdlib>
#include <map>
#include <thread>

#include "desktop/app/vault_slot.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {

namespace {

constexpr const char* kLogin1 = "org.freedesktop.login1";
constexpr const char* kSessionIface = "org.freedesktop.login1.Session";
constexpr std::array<const char*, 2> kSavers = {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"};

constexpr std::string_view kNoStart = "the OS lock screen will not lock the Vault: its watcher did not start";
constexpr std::string_view kNoSystemBus = "the OS lock screen will not lock the Vault: the system bus is not reachable";
constexpr std::string_view kNoSessionBus = "the OS lock screen will not lock the Vault: its window was refused";

// Returns a connection the caller must unref, or null when the address lookup or the connection
// fails; the GError is dropped, so the caller logs the failure in its own words.
GDBusConnection* connect(const std::optional<std::string>& address, GBusType kind) {
  GError* error = nullptr;
  std::string where;
  if (address) {
    where = *address;
  } else {
    gchar* found = g_dbus_address_get_for_bus_sync(kind, nullptr, &error);
    if (found == nullptr) {
      g_clear_error(&error);
      return nullptr;
    }
    where = found;
    g_free(found);
  }
  // A private connection, so its signals come to this thread's context only.
  GDBusConnection* c = g_dbus_connection_new_for_address_sync(
      where.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  // Does nothing when no error was set, so success and failure share this path.
  g_clear_error(&error);
  return c;
}

// A subscription's match rule goes to the bus without a reply, so a signal
// sent right after subscribing could still pass us by. The bus handles one
// connection's messages in order: once a later call is answered, the rule is
// in place and the watcher can honestly say it is watching.
void await_match_rules(GDBusConnection* conn) {
  // GetId is called for the sake of its reply alone; the id is thrown away. The call blocks the
  // watcher's thread for at most 5 seconds.
  GVariant* r = g_dbus_connection_call_sync(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "GetId", nullptr, G_VARIANT_TYPE("(s)"),
                                            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (r != nullptr) g_variant_unref(r);
}

class Watcher final : public OsLockWatcher {
 public:
  // The loop is made from ctx_, so ctx_ must stay declared before loop_.
  Watcher(AppFinder find_app, OsLockSettings settings)
      : find_app_(std::move(find_app)), settings_(std::move(settings)), ctx_(g_main_context_new()),
        loop_(g_main_loop_new(ctx_, FALSE)) {}

  ~Watcher() override {
    // Posted to the context as a source, not called directly: g_main_loop_run marks the loop as
    // running, so a quit made before the thread got there would be lost and the join would hang. A
    // posted quit waits until the loop runs it.
    g_main_context_invoke(ctx_, &Watcher::quit, loop_);
    // Not joinable when the thread could not be started. The watcher must not be destroyed on its
    // own thread, which cannot join itself.
    if (thread_.joinable()) thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(ctx_);
  }

  // Kept apart from the constructor so that the thread starts when all members, including those
  // declared after thread_, are built.
  void start() { thread_ = std::thread([this] { run(); }); }

  bool logind_watching() const override { return logind_ok_.load(); }
  bool screensaver_watching() const override { return saver_ok_.load(); }

 private:
  static gboolean quit(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }

  void run() {
    pthread_setname_np(pthread_self(), "vault-os-lock");
    // GDBus delivers signals and name changes to the context that is the thread's default when
    // they are subscribed, so this comes before any watch or subscription.
    g_main_context_push_thread_default(ctx_);
    system_ = connect(settings_.system_bus, G_BUS_TYPE_SYSTEM);
    session_ = connect(settings_.session_bus, G_BUS_TYPE_SESSION);
    if (system_ == nullptr) log_warn(kLogOsLock, kNoSystemBus);
    if (session_ == nullptr) log_warn(kLogOsLock, kNoSessionBus);
    if (session_ != nullptr) watch_screensavers();
    if (system_ != nullptr) watch_logind();
    // Name and signal callbacks are first dispatched here, so owners_ is still empty during the
    // setup above. With neither bus there is nothing to wait for and the thread ends.
    if (system_ != nullptr || session_ != nullptr) g_main_loop_run(loop_);
    for (guint w : name_watches_) g_bus_unwatch_name(w);
    // The loop can be told to quit while the wait for logind is still on.
    stop_wait_timer();
    for (auto [conn, id] : subscriptions_) g_dbus_connection_signal_unsubscribe(conn, id);
    // Pending callbacks of the watches and subscriptions are dropped with the context's sources.
    while (g_main_context_iteration(ctx_, FALSE)) {
    }
    if (system_ != nullptr) g_object_unref(system_);
    if (session_ != nullptr) g_object_unref(session_);
    g_main_context_pop_thread_default(ctx_);
  }

  // --- owners of the watched names ---

  struct NameWatch {
    Watcher* self;
    std::string name;
  };

  void watch_name(GDBusConnection* conn, const char* name) {
    // GLib holds this until the watch is gone, then frees it through the lambda below.
    auto* data = new NameWatch{this, name};
    name_watches_.push_back(g_bus_watch_name_on_connection(
        conn, name, G_BUS_NAME_WATCHER_FLAGS_NONE, &Watcher::appeared, &Watcher::vanished, data,
        [](gpointer p) { delete static_cast<NameWatch*>(p); }));
  }

  static void appeared(GDBusConnection*, const gchar* name, const gchar* owner, gpointer p) {
    auto* w = static_cast<NameWatch*>(p);
    // Stores the unique name, for example owners_["org.gnome.ScreenSaver"] = ":1.7", which is the
    // form a signal's sender has.
    w->self->owners_[name] = owner;
    w->self->owners_changed(name);
  }
  static void vanished(GDBusConnection*, const gchar* name, gpointer p) {
    auto* w = static_cast<NameWatch*>(p);
    w->self->owners_.erase(name);
    w->self->owners_changed(name);
  }

  // With the owner recorded as ":1.7", a signal from ":1.9" is refused. So is one whose service
  // has no recorded owner, or one without a sender.
  bool sent_by_owner(const char* name, const gchar* sender) const {
    auto it = owners_.find(name);
    return sender != nullptr && it != owners_.end() && it->second == sender;
  }

  void owners_changed(std::string_view name) {
    if (name == kLogin1) {
      logind_ok_ = subscribed_logind_ && owners_.contains(kLogin1);
      // Needs owners_ already updated by the caller. On success the retry sets logind_ok_ itself,
      // after the line above left it false.
      if (waiting_ && owners_.contains(kLogin1)) retry_logind(false);
    } else {
      // One running screensaver service is enough; few desktops have both names.
      saver_ok_ = subscribed_saver_ && (owners_.contains(kSavers[0]) || owners_.contains(kSavers[1]));
    }
  }

  // --- the screensaver ---

  void watch_screensavers() {
    for (const char* name : kSavers) {
      watch_name(session_, name);
      // Each name serves as bus name and interface alike. Sender and path are left open, because
      // the object path differs between desktops; on_saver checks the sender instead.
      subscriptions_.emplace_back(
          session_, g_dbus_connection_signal_subscribe(session_, nullptr, name, "ActiveChanged", nullptr, nullptr,
                                                       G_DBUS_SIGNAL_FLAGS_NONE, &Watcher::on_saver, this, nullptr));
    }
    await_match_rules(session_);
    subscribed_saver_ = true;
  }

  static void on_saver(GDBusConnection*, const gchar* sender, const gchar*, const gchar* iface, const gchar*,
                       GVariant* params, gpointer p) {
    auto* self = static_cast<Watcher*>(p);
    // The interface name is also the key in owners_, so a signal on the GNOME interface must come
    // from the owner of the GNOME name.
    if (!self->sent_by_owner(iface, sender)) return;
    // Checked first, since g_variant_get requires a value that matches its format string.
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(b)"))) return;
    gboolean active = FALSE;
    g_variant_get(params, "(b)", &active);
    if (active) os_lock_on_session_event(self->find_app_);
  }

  // --- logind ---

  void watch_logind() {
    // Watched before the first try, so that a logind arriving later is noticed. If the name
    // already has an owner when that try fails, its first appeared callback ends the wait as soon
    // as the loop runs.
    watch_name(system_, kLogin1);
    if (subscribe_logind()) return;
    log_warn(kLogOsLock,
             "the login manager refused the session lock notification; the OS lock trigger is waiting up to 3 "
             "minutes for the session services, then tries once more");
    waiting_ = true;
    // Both sides count in milliseconds: the default 3 minutes become 180000.
    wait_timer_ = g_timeout_source_new(static_cast<guint>(settings_.login1_wait.count()));
    g_source_set_callback(
        wait_timer_,
        [](gpointer p) -> gboolean {
          auto* self = static_cast<Watcher*>(p);
          // Destroying a source inside its own callback is allowed, as GLib holds a reference
          // while it dispatches. The retry's own stop then finds null and returns.
          self->stop_wait_timer();
          self->retry_logind(true);
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(wait_timer_, ctx_);
  }

  // The timer lives in the watcher's own context, so it is destroyed through
  // its source: a source id names a source of the default context only.
  void stop_wait_timer() {
    if (wait_timer_ == nullptr) return;
    g_source_destroy(wait_timer_);
    // The context had its own reference, dropped by the destroy; this one is ours from
    // g_timeout_source_new.
    g_source_unref(wait_timer_);
    wait_timer_ = nullptr;
  }

  void retry_logind(bool timed_out) {
    if (!waiting_) return;
    // Cleared before the new try, so that whichever comes first, the name or the timer, uses up
    // the single retry.
    waiting_ = false;
    stop_wait_timer();
    if (timed_out) {
      log_warn(kLogOsLock, "the session services were not ready after 3 minutes; trying once more anyway");
    }
    if (subscribe_logind()) {
      log_warn(kLogOsLock, "the OS lock trigger registered on its second try; the lock screen locks the Vault");
    } else {
      log_warn(kLogOsLock,
               "the OS lock screen will not lock the Vault: the login manager refused the session lock notification "
               "twice");
    }
  }

  // One logind Manager call answering a session's object path; none when
  // logind refuses it. Takes the floating `args`.
  std::optional<std::string> session_from(const char* method, GVariant* args) {
    GError* error = nullptr;
    // Without auto-start the question never launches logind; if it is not running, the call fails
    // and counts as a refusal.
    GVariant* r = g_dbus_connection_call_sync(system_, kLogin1, "/org/freedesktop/login1",
                                              "org.freedesktop.login1.Manager", method, args, G_VARIANT_TYPE("(o)"),
                                              G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, &error);
    if (r == nullptr) {
      g_clear_error(&error);
      return std::nullopt;
    }
    const gchar* path = nullptr;
    g_variant_get(r, "(&o)", &path);
    // "&o" lends a pointer into the reply, so the path is copied before the reply is released.
    std::string found = path;
    g_variant_unref(r);
    return found;
  }

  // The user's desktop session. A program started from a terminal runs in
  // that session's scope and logind knows it by its process; one started
  // from the desktop's menu or by autostart runs under the user's service
  // manager, outside any session, so it takes the session the desktop named
  // in its environment, else logind's "auto" session: the caller's own, or
  // failing that the user's display session.
  std::optional<std::string> find_session() {
    if (auto path = session_from("GetSessionByPID", g_variant_new("(u)", static_cast<guint32>(getpid())))) {
      return path;
    }
    // An id logind does not know falls through to "auto", as does an empty one.
    if (const auto& named = settings_.session_id; named && !named->empty()) {
      if (auto path = session_from("GetSession", g_variant_new("(s)", named->c_str()))) return path;
    }
    return session_from("GetSession", g_variant_new("(s)", "auto"));
  }

  bool subscribe_logind() {
    auto path = find_session();
    // Nothing has been subscribed yet, so a failed first try leaves nothing to undo before the
    // second.
    if (!path) return false;
    session_path_ = std::move(*path);
    subscriptions_.emplace_back(
        system_, g_dbus_connection_signal_subscribe(system_, kLogin1, kSessionIface, "Lock", session_path_.c_str(),
                                                    nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Watcher::on_lock, this,
                                                    nullptr));
    // The interface is matched as the signal's first argument, so changes to the object's other
    // interfaces are filtered out.
    subscriptions_.emplace_back(
        system_, g_dbus_connection_signal_subscribe(system_, kLogin1, "org.freedesktop.DBus.Properties",
                                                    "PropertiesChanged", session_path_.c_str(), kSessionIface,
                                                    G_DBUS_SIGNAL_FLAGS_NONE, &Watcher::on_properties, this, nullptr));
    await_match_rules(system_);
    subscribed_logind_ = true;
    // On the first try owners_ is still empty and this gives false; the appeared callback raises
    // the flag later. On a retry caused by the name appearing, it is true at once.
    logind_ok_ = owners_.contains(kLogin1);
    return true;
  }

  static void on_lock(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*, const gchar*, GVariant*,
                      gpointer p) {
    auto* self = static_cast<Watcher*>(p);
    if (!self->sent_by_owner(kLogin1, sender) || self->session_path_ != path) return;
    os_lock_on_session_event(self->find_app_);
  }

  static void on_properties(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*, const gchar*,
                            GVariant* params, gpointer p) {
    auto* self = static_cast<Watcher*>(p);
    if (!self->sent_by_owner(kLogin1, sender) || self->session_path_ != path) return;
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(sa{sv}as)"))) return;
    const gchar* iface = nullptr;
    GVariant* changed = nullptr;
    // The interface name is borrowed from params, while "@a{sv}" hands over a reference that must
    // be released below. The list of invalidated names is skipped.
    g_variant_get(params, "(&s@a{sv}@as)", &iface, &changed, nullptr);
    bool lock = false;
    if (std::string_view(iface) == kSessionIface) {
      gboolean value = FALSE;
      // A lookup fails when the key is absent or not a boolean, so {"Active": false} locks but
      // {"LockedHint": false} does not. Both conditions in one message still give one lock.
      if (g_variant_lookup(changed, "LockedHint", "b", &value) && value) lock = true;
      if (g_variant_lookup(changed, "Active", "b", &value) && !value) lock = true;
    }
    g_variant_unref(changed);
    if (lock) os_lock_on_session_event(self->find_app_);
  }

  AppFinder find_app_;
  OsLockSettings settings_;
  GMainContext* ctx_;
  GMainLoop* loop_;
  std::thread thread_;
  GDBusConnection* system_ = nullptr;
  GDBusConnection* session_ = nullptr;
  // Everything below is touched only on the watcher's thread.
  std::vector<guint> name_watches_;
  // The connections here are borrowed; system_ and session_ hold the references, so unsubscribing
  // comes before their unref.
  std::vector<std::pair<GDBusConnection*, guint>> subscriptions_;
  std::map<std::string, std::string, std::less<>> owners_;  // well-known name -> unique owner
  // Empty until logind has named a session.
  std::string session_path_;
  bool subscribed_logind_ = false, subscribed_saver_ = false, waiting_ = false;
  GSource* wait_timer_ = nullptr;  // held while it waits for logind
  // Written on the watcher's thread and read from others through the two watching methods, hence
  // atomic.
  std::atomic<bool> logind_ok_{false}, saver_ok_{false};
};

}  // namespace

void os_lock_on_session_event(const AppFinder& find_app) {
  // The finder runs on the calling thread, which for signals is the watcher's, so a slow finder
  // would hold up later signals.
  std::shared_ptr<AppState> app = find_app ? find_app() : nullptr;
  if (!app) return;
  // The captured pointer keeps the application's state alive until the lock has run.
  asio::post(app->runtime.pool(), [app] {
    try {
      // Caught here because an exception leaving a posted handler would escape into the pool
      // thread running it.
      vault_lock(*app, LockReason::os_lock);
    } catch (...) {
      log_error(kLogOsLock, "the OS lock of the Vault panicked");
    }
  });
}

std::unique_ptr<OsLockWatcher> os_lock_watcher_start(AppFinder find_app, OsLockSettings settings) {
  // Read here, on the caller's thread: the watcher's thread never reads the
  // environment.
  if (!settings.session_id) {
    // Only an unset id is filled from the environment. An id set to "" stays empty and means that
    // no session was named.
    if (const char* named = std::getenv("XDG_SESSION_ID")) settings.session_id = named;
  }
  try {
    auto w = std::make_unique<Watcher>(std::move(find_app), std::move(settings));
    // A std::thread that cannot start throws; the half-started watcher is then destroyed on the
    // way to the handler, without a join.
    w->start();
    return w;
  } catch (...) {
    log_warn(kLogOsLock, kNoStart);
    return nullptr;
  }
}

}  // namespace quillory::desktop
