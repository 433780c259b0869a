// The login item: an autostart desktop entry that starts the program with
// "--minimized" when the user logs in, kept in line with `launchAtLogin`.
//
//   auto item = std::make_shared<LoginItemState>(login_item_new(false, exe_path), true, autostart_folder());
//   auto done = login_item_apply_setting(*item, app);     // after the setting changed
//   login_item_check_at_launch(*item, app);               // once per launch
//
// The file is "com.tallowmere.quillory.desktop" ("-debug" before ".desktop"
// in a development build) in $XDG_CONFIG_HOME/autostart (default
// ~/.config/autostart). Adding writes the whole file anew through a temporary
// file and a rename; removing a missing file is no error. The item is "on"
// while the file exists and the desktop has not switched it off (Hidden=true
// or X-GNOME-Autostart-enabled=false). The launch check only ever removes:
// an item that is on while the setting is off.
// All log lines: target quillory_desktop_lib::launch, warn level.
//
// Threads: the blocking pool; the state's mutex serialises every operation.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/app/app_handle.h"
#include "desktop/app/app_state.h"
#include "desktop/launch/launch.h"

namespace quillory::desktop {

struct LoginItem {
  std::string name;       // "Quillory" or "Quillory (debug)"
  std::string file_name;  // the desktop entry's file name
  // The quoted executable path, or "the executable's path is unknown: ..."
  std::expected<std::string, std::string> quoted_path;
};

struct LoginItemState {
  LoginItemState(LoginItem login_item, bool may_add, std::optional<std::filesystem::path> folder)
      : item(std::move(login_item)), allowed(may_add), autostart(std::move(folder)) {}

  const LoginItem item;
  // A development build adds an item only while QUILLORY_DATA_DIR is set.
  const bool allowed;
  const std::optional<std::filesystem::path> autostart;
  std::mutex mutex;
};

[[nodiscard]] LoginItem login_item_new(bool development, const std::expected<std::filesystem::path, std::string>& exe);
// $XDG_CONFIG_HOME/autostart, else ~/.config/autostart; none without either.
[[nodiscard]] std::optional<std::filesystem::path> autostart_folder();
// The running program's path.
[[nodiscard]] std::expected<std::filesystem::path, std::string> running_executable();

// The caller holds the state's mutex.
[[nodiscard]] std::expected<void, std::string> login_item_add(const LoginItemState& state);
[[nodiscard]] std::expected<void, std::string> login_item_remove(const LoginItemState& state);
[[nodiscard]] std::expected<bool, std::string> login_item_is_on(const LoginItemState& state);

[[nodiscard]] std::expected<void, std::string> login_item_apply_setting(LoginItemState& state, AppState& app);
// The launch work's check (desktop/jobs/background_jobs.h).
void login_item_check_at_launch(LoginItemState& state, AppState& app);

}  // namespace quillory::desktop
