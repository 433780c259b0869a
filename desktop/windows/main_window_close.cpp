/*
 * Takes the main window from a close request to either the tray or the program's exit, and carries
 * out quitting. The event handler claims the `closing` flag on the shell's loop and posts the slow
 * work to the pool, where the placement is saved before the close body hides the window. Close and
 * quit both hold the close lock while they hide, flush and destroy or exit. A flush publishes its
 * waiter under `flush_mutex`, and main_window_flush_ack finds it there by id.
 */
#include "desktop/windows/main_window_close.h"

#include <asio/post.hpp>

#include "core/settings/general_settings.h"
#include "desktop/app/accessors.h"
#include "desktop/app/command_errors.h"
#include "desktop/app/theme_sessions.h"
#include "desktop/app/vault_slot.h"
#include "desktop/logging/log.h"
#include "desktop/payloads/answers/event_payloads.h"
#include "desktop/platform/tray.h"
#include "desktop/windows/window_access.h"
#include "desktop/windows/window_look.h"
#include "desktop/windows/window_state_file.h"

namespace quillory::desktop {

namespace {

void close_pop(AppHandle& handle) {
  if (auto closer = handle.state<PopWindowCloser>(); closer && closer->close) closer->close();
}

// A failure is only logged, so the flush and the destruction or exit still follow.
void main_window_hide(platform::WindowShell& shell) {
  if (auto s = shell.hide(kMainWindowLabel); !s) {
    log_warn(kLogWindows, "the main window could not be hidden: " + s.error());
  }
}

// The theme sessions belong to the page that goes: they are dropped before
// the destruction and once more after it, for a pick that ended meanwhile.
void main_window_destroy(AppHandle& handle, platform::WindowShell& shell, MainWindowState& state) {
  theme_sessions_clear(handle);
  window_destroy_and_wait(shell, state.gone, kMainWindowLabel, kGoneTimeout);
  theme_sessions_clear(handle);
}

// A missing store falls back to the default silently; other read errors fall back too, but are
// logged.
bool close_to_tray_setting(AppState& app) {
  auto settings = app_read(app, [](const Store& s) { return general_settings_get(s); });
  if (settings) return settings->close_to_tray;
  if (settings.error().code != "no_store") {
    log_warn(kLogWindows, "closing to the tray, because the setting could not be read: " +
                              command_error_log_text(settings.error()));
  }
  return general_settings_default().close_to_tray;
}

// A window hidden with no tray host to show the icon could never be opened
// again, so without one a close quits whatever the setting says. A program
// without a tray at all (tests of the windows alone) keeps the setting.
bool tray_host_present(AppHandle& handle) {
  auto tray = handle.state<platform::Tray>();
  return !tray || tray->host_present();
}

// Locks with reason tray only when a session is installed now.
void lock_if_unlocked(AppState& app) {
  // The session is moved out under the mutex and locked only after the mutex is released, so the
  // vault state is not held during that work. `lock_count` goes up even when no session is
  // installed.
  std::optional<TakenSession> taken;
  {
    std::lock_guard guard(app.vault_mutex);
    ++app.vault.lock_count;
    if (app.vault.session) {
      taken = TakenSession{std::move(app.vault.session), app.vault.unlock_minutes};
      app.vault.session.reset();
    }
  }
  if (taken) vault_lock_with_reason(app, std::move(taken), LockReason::tray);
}

void exit_zero(AppHandle& handle) {
  if (auto shell = window_shell(handle)) shell->exit(0);
}

}  // namespace

bool main_window_flush(AppHandle& handle, AppState& app, MainWindowState& state) {
  vault_lock(app, LockReason::tray);
  // fetch_add answers the old value, so the first flush gets 0 + 1 = 1.
  const std::uint64_t id = state.flush_counter.fetch_add(1) + 1;
  auto ack = std::make_shared<FlushAck>();
  {
    // The waiter is installed before the request is sent, or a quick acknowledgement would find
    // nothing to match. An older flush still waiting is dropped, which makes its wait end at once
    // as unacknowledged.
    std::lock_guard lock(state.flush_mutex);
    if (state.flush_waiter) state.flush_waiter->second->drop();
    state.flush_waiter.emplace(id, ack);
  }
  if (auto sent = window_emit(handle, kMainWindowLabel, "flush-request", json_to_string(WindowRequest{id})); !sent) {
    log_warn(kLogWindows, "could not ask the main window to flush: " + sent.error());
  }
  // Waits without holding `flush_mutex`, because main_window_flush_ack needs that mutex to deliver
  // the acknowledgement.
  const bool acked = ack->wait_for(kFlushTimeout);
  {
    std::lock_guard lock(state.flush_mutex);
    // The id is compared because a newer flush may have replaced this waiter meanwhile, and
    // clearing that one would lose its acknowledgement.
    if (state.flush_waiter && state.flush_waiter->first == id) state.flush_waiter.reset();
  }
  if (!acked) {
    log_warn(kLogWindows, "the main window did not acknowledge its flush within " +
                              std::to_string(kFlushTimeout.count()) + " ms, and went anyway");
  }
  return !acked;
}

// Answers false for another window, for no waiting flush and for a stale id: with flush 5 waiting,
// an acknowledgement of 4 is ignored.
bool main_window_flush_ack(MainWindowState& state, std::string_view calling_window, std::uint64_t id) {
  if (calling_window != state.label) return false;
  std::lock_guard lock(state.flush_mutex);
  if (!state.flush_waiter || state.flush_waiter->first != id) return false;
  state.flush_waiter->second->send();
  return true;
}

// Does nothing without a shell or a state file path; a failed query or write is logged and does
// not stop the close.
void main_window_save_state(AppHandle& handle) {
  auto shell = window_shell(handle);
  auto file = handle.state<WindowStateFile>();
  if (!shell || !file || !file->path) return;
  auto place = shell->place(kMainWindowLabel);
  if (!place) {
    log_warn(kLogWindows, "the main window's size and position were not saved: " + place.error());
    return;
  }
  if (auto written = window_state_write(*file->path, kMainWindowLabel, *place); !written) {
    log_warn(kLogWindows, "the main window's size and position were not saved: " + written.error());
  }
}

bool main_window_on_event(const std::shared_ptr<AppHandle>& handle, std::string_view label,
                          platform::WindowEventKind kind) {
  if (kind != platform::WindowEventKind::close_requested || label != kMainWindowLabel) return false;
  auto state = handle->state<MainWindowState>();
  if (!state) return false;
  // exchange tests and claims in one step: the first request reads false and goes on, a second
  // reads true and is swallowed while the window is still kept.
  if (state->closing.exchange(true)) return true;
  auto shell = window_shell(*handle);
  // With no window to close, the claim is given back here, since no close body will run to clear
  // it.
  if (!shell || !shell->window_exists(kMainWindowLabel)) {
    state->closing.store(false);
    return true;
  }
  // Saving asks the loop about the window, so it runs off the loop, first
  // on the pool, before the window is hidden.
  asio::post(handle->runtime().pool(), [handle, state] {
    try {
      main_window_save_state(*handle);
      main_window_close_to_tray(*handle);
    } catch (...) {
      log_error(kLogWindows, "closing the main window panicked");
      // The exception may have come from saving, before the close body's own guard existed, so the
      // flag is cleared here too; otherwise later close requests would be swallowed.
      state->closing.store(false);
    }
  });
  return true;
}

void main_window_close_to_tray(AppHandle& handle) {
  auto state = handle.state<MainWindowState>();
  auto shell = window_shell(handle);
  if (!state || !shell) return;
  // Declared before the lock guard and so destroyed after it: the close lock is released first,
  // then new close requests are accepted, on each way out below.
  struct ClearClosing {
    MainWindowState& s;
    ~ClearClosing() { s.closing.store(false); }
  } clear{*state};
  std::lock_guard close(state->close_lock);
  // Hidden first because the flush can take up to 3 seconds and the destruction 2 more.
  main_window_hide(*shell);
  auto app = handle.state<AppState>();
  const bool to_tray = tray_host_present(handle) &&
                       (app ? close_to_tray_setting(*app) : general_settings_default().close_to_tray);
  if (to_tray) {
    if (app) {
      main_window_flush(handle, *app, *state);
      lock_if_unlocked(*app);
    }
    main_window_destroy(handle, *shell, *state);
    // Catches an unlock that came while the window was being destroyed; the session check makes it
    // harmless when there was none.
    if (app) lock_if_unlocked(*app);
    return;
  }
  close_pop(handle);
  if (app) main_window_flush(handle, *app, *state);
  shell->exit(0);
}

void app_quit(const std::shared_ptr<AppHandle>& handle) {
  asio::post(handle->runtime().pool(), [handle] {
    try {
      app_quit_task(*handle);
    } catch (...) {
      log_error(kLogWindows, "quitting panicked, so the app exits without its flush");
      exit_zero(*handle);
    }
  });
}

// Unlike the close body, this flushes only when a main window exists, so quitting from the tray
// does not wait for a page that is not there. If any needed state is missing it exits without a
// flush.
void app_quit_task(AppHandle& handle) {
  close_pop(handle);
  auto app = handle.state<AppState>();
  auto state = handle.state<MainWindowState>();
  auto shell = window_shell(handle);
  if (!app || !state || !shell) {
    exit_zero(handle);
    return;
  }
  // Waits for an open or close in progress, so the window check below sees a settled state.
  std::lock_guard close(state->close_lock);
  if (shell->window_exists(kMainWindowLabel)) {
    main_window_hide(*shell);
    main_window_flush(handle, *app, *state);
  }
  shell->exit(0);
}

}  // namespace quillory::desktop
