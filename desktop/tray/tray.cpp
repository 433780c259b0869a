/*
 * Describes the tray menu, routes chosen ids and clicks to their actions, and keeps the lock item
 * in step with the Vault session. tray_build must succeed first: it installs the handlers and
 * registers the TrayLockItem that later refreshes look up. Handlers hand slow work to the blocking
 * pool, while changes to the lock item travel the other way, posted to the shell's loop.
 */
#include "desktop/tray/tray.h"

#include <asio/post.hpp>

#include "desktop/app/vault_slot.h"
#include "desktop/logging/log.h"
#include "desktop/pop/pop_window.h"
#include "desktop/windows/main_window.h"
#include "desktop/windows/main_window_close.h"

namespace quillory::desktop {

namespace {

constexpr std::string_view kLockId = "lock";
const std::string kLockFailed = "the tray's Lock the Vault item could not be updated: ";

// A snapshot under the Vault's mutex: a session that opens or closes right afterwards needs
// another refresh to show.
bool vault_open(AppState& app) {
  std::lock_guard lock(app.vault_mutex);
  return app.vault.session != nullptr;
}

}  // namespace

// The lock item starts disabled whatever the Vault's state; the refresh at the end of tray_build
// corrects it.
platform::TrayIcon tray_icon() {
  return {.id = "main",
          .tooltip = "Quillory",
          .entries = {{"pop", "Pop a note", true},
                      {"paste", "Paste to pop", true},
                      {},
                      {"open", "Open Quillory", true},
                      {std::string(kLockId), "Lock the Vault", false},
                      {},
                      {"quit", "Quit", true}},
          .secondary = "open"};
}

std::expected<void, std::string> tray_build(const std::shared_ptr<AppHandle>& handle) {
  auto tray = handle->state<platform::Tray>();
  if (!tray) return std::unexpected("the desktop offers no tray");
  // The handle keeps the tray, so callbacks holding the handle strongly would form a cycle and
  // neither would be freed.
  std::weak_ptr<AppHandle> weak = handle;
  auto built = tray->build(
      tray_icon(),
      [weak](std::string_view id) {
        if (auto h = weak.lock()) tray_on_menu_event(h, id);
      },
      [weak](const platform::TrayClick& click) {
        if (auto h = weak.lock()) tray_on_icon_event(h, click);
      });
  if (!built) return built;
  // Registered before the refresh, because the posted task gives up silently when it finds no
  // TrayLockItem.
  handle->manage(std::make_shared<TrayLockItem>(TrayLockItem{std::string(kLockId)}));
  tray_refresh_lock_item(handle);
  return {};
}

void tray_refresh_lock_item(const std::shared_ptr<AppHandle>& handle) {
  auto tray = handle->state<platform::Tray>();
  if (!tray) return;
  std::weak_ptr<AppHandle> weak = handle;
  // The Vault is read on the loop itself, so refreshes apply in the order
  // the loop runs them and the last one always shows the current state.
  const bool posted = tray->post([weak] {
    // Looked up when the task runs, since the handle may have gone since posting.
    auto h = weak.lock();
    if (!h) return;
    auto item = h->state<TrayLockItem>();
    auto app = h->state<AppState>();
    auto tray = h->state<platform::Tray>();
    if (!item || !app || !tray) return;
    if (auto done = tray->set_enabled(item->id, vault_open(*app)); !done) log_warn(kLogTray, kLockFailed + done.error());
  });
  if (!posted) log_warn(kLogTray, kLockFailed + "the shell's loop is gone");
}

void tray_on_menu_event(const std::shared_ptr<AppHandle>& handle, std::string_view id) {
  if (id == "pop") {
    pop_window_open(handle);
  } else if (id == "paste") {
    tray_paste_to_pop(handle);
  } else if (id == "open") {
    main_window_open_spawn(handle);
  } else if (id == kLockId) {
    // The task's copy of the handle keeps it alive until the lock is done. The menu item is not
    // touched here; that takes a separate tray_refresh_lock_item call after the Vault changes.
    asio::post(handle->runtime().pool(), [handle] {
      if (auto app = handle->state<AppState>()) vault_lock(*app, LockReason::manual);
    });
  } else if (id == "quit") {
    app_quit(handle);
  }
}

void tray_on_icon_event(const std::shared_ptr<AppHandle>& handle, const platform::TrayClick& click) {
  // Acting on the release alone keeps a press and its release from opening the window twice.
  if (click.button == platform::TrayClick::Button::left && click.released && !click.double_click) {
    main_window_open_spawn(handle);
  }
}

void tray_paste_to_pop(const std::shared_ptr<AppHandle>& handle) {
  asio::post(handle->runtime().pool(), [handle] {
    auto app = handle->state<AppState>();
    auto work = handle->state<PasteToPopWork>();
    // Calling an empty std::function would throw, so an unset run ends the task like missing state
    // does.
    if (!app || !work || !work->run) return;
    if (auto text = work->run(*handle, *app)) tray_notify(*handle, *text);
  });
}

void tray_notify(AppHandle& handle, std::string_view text) {
  auto tray = handle.state<platform::Tray>();
  if (!tray) {
    log_warn(kLogTray, "the paste to pop notification could not be shown: the desktop offers no notifications");
    return;
  }
  if (auto done = tray->notify(text); !done) {
    log_warn(kLogTray, "the paste to pop notification could not be shown: " + done.error());
  }
}

}  // namespace quillory::desktop
