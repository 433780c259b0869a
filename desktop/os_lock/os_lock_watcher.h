// The OS-lock watcher: when the desktop session locks or is switched away
// from, the Vault locks at once with reason osLock.
//
//   auto watcher = os_lock_watcher_start([ctx] { return ctx->app(); }, OsLockSettings{});
//
// It runs on its own thread "vault-os-lock" with its own GMainContext and
// watches logind on the system bus and the screensaver on the session bus.
// These lock (through the blocking pool, with vault_lock):
// - logind's Session.Lock signal on the user's session, and a
//   PropertiesChanged of that session with LockedHint true or Active false
//   (the user was switched away). The session is this process's own
//   (GetSessionByPID) when it runs in one; started from the desktop's menu or
//   by autostart it is in none, and takes the one XDG_SESSION_ID names, else
//   logind's "auto" session (the user's display session);
// - ActiveChanged(true) of org.freedesktop.ScreenSaver or org.gnome.ScreenSaver.
// Unlock and ActiveChanged(false) do nothing. A signal is taken only from the
// current owner of its service's name, and logind's only for this session.
// A lock raises the lock count, so an unlock under way loses; a lock with no
// session open sends no event.
//
// When logind does not answer at start, the watcher waits for its name for up
// to `login1_wait` (180 s), then tries once more; the screensaver is watched
// meanwhile. Every failure is logged once at warn level (target
// quillory_desktop_lib::os_lock::watcher) and leaves the program without
// that trigger.
//
// Threads: start from any thread. The program keeps the watcher for its whole
// life; destroying it stops the thread and joins it (tests).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "desktop/app/app_state.h"

namespace quillory::desktop {

inline constexpr std::string_view kLogOsLock = "quillory_desktop_lib::os_lock::watcher";

struct OsLockSettings {
  std::optional<std::string> system_bus;   // D-Bus address; none: the system bus
  std::optional<std::string> session_bus;  // none: the session bus
  std::chrono::milliseconds login1_wait = std::chrono::minutes(3);
  // The session the desktop named (XDG_SESSION_ID); none: the environment's,
  // read when the watcher starts.
  std::optional<std::string> session_id;
};

// Finds the application's state; none until it is registered (a signal then
// changes nothing).
using AppFinder = std::function<std::shared_ptr<AppState>()>;

class OsLockWatcher {
 public:
  virtual ~OsLockWatcher() = default;
  // True once the logind subscription holds (for tests).
  [[nodiscard]] virtual bool logind_watching() const = 0;
  [[nodiscard]] virtual bool screensaver_watching() const = 0;
};

// Starts the thread and returns at once; none (with a warning) when the
// thread could not be started.
[[nodiscard]] std::unique_ptr<OsLockWatcher> os_lock_watcher_start(AppFinder find_app, OsLockSettings settings);

// The lock decision, on the blocking pool: locks with reason osLock when the
// state is registered.
void os_lock_on_session_event(const AppFinder& find_app);

}  // namespace quillory::desktop
