// The tray icon and its menu: "Pop a note", "Paste to pop", "Open Quillory",
// "Lock the Vault" (enabled exactly while a Vault session is open), "Quit".
// The module also runs paste to pop without waiting (the "paste" item and the
// paste shortcut share it) and shows one-line notifications.
//
//   handle->manage<platform::Tray>(shell_tray);
//   handle->manage(std::make_shared<PasteToPopWork>(PasteToPopWork{run}));
//   if (auto built = tray_build(handle); !built) fail_setup(built.error());
//
// The menu handler sees every chosen menu id of the program and acts only on
// its own; a left click released on the icon opens the main window. Paste to
// pop and the lock step run on the blocking pool; opening windows and quitting
// are started as their own tasks.
//
// Threads: the handlers run on the shell's loop and never wait; the lock
// item changes only there (tray_refresh_lock_item posts itself). Everything
// else may be called from any thread.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/app/app_handle.h"
#include "desktop/app/app_state.h"
#include "desktop/platform/tray.h"

namespace quillory::desktop {

inline constexpr std::string_view kLogTray = "quillory_desktop_lib::tray";

// Paste to pop itself: turns the clipboard into a note and answers the
// sentence the notification shows (none: nothing to show).
struct PasteToPopWork {
  std::function<std::optional<std::string>(AppHandle&, AppState&)> run;
};

// Registered once the tray is built: the id of the item that follows the Vault.
struct TrayLockItem {
  std::string id;
};

[[nodiscard]] platform::TrayIcon tray_icon();
[[nodiscard]] std::expected<void, std::string> tray_build(const std::shared_ptr<AppHandle>& handle);
void tray_refresh_lock_item(const std::shared_ptr<AppHandle>& handle);
void tray_on_menu_event(const std::shared_ptr<AppHandle>& handle, std::string_view id);
void tray_on_icon_event(const std::shared_ptr<AppHandle>& handle, const platform::TrayClick& click);
void tray_paste_to_pop(const std::shared_ptr<AppHandle>& handle);
void tray_notify(AppHandle& handle, std::string_view text);

}  // namespace quillory::desktop
