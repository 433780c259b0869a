// General settings: the global shortcuts, the stack on show, closing to the
// tray, starting at login, the Pop window's behaviour, how notes show their
// kind and dates, how clicks edit, how long the Trash keeps notes, how long
// notices stay, and whether Claude may connect. Stored as one JSON object
// under settings key "general"; members another version wrote survive every
// patch.
//
//   auto settings = general_settings_get(store);
//   GeneralSettingsPatch patch;
//   patch.pop_hotkey = Patch<std::string>::set("Ctrl+Alt+N");
//   auto saved = general_settings_set(store, patch);   // invalid_input on a bad shortcut
//
// A damaged member never fails a read: it reads as its default (or absent).
// Only the database can fail a read, including the check that the stored
// current stack is still active. Reads run on the caller's connection; the
// getters and the patch take the store's connection lock themselves.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/json/json_patch.h"
#include "core/json/value/json_value.h"
#include "core/settings/settings_enums.h"
#include "core/store/connection.h"

namespace quillory {

class Store;

inline constexpr std::string_view kDefaultPopHotkey = "Ctrl+Shift+P";
inline constexpr std::size_t kHotkeyMaxChars = 64;

struct GeneralSettings {
  std::optional<std::string> current_stack;                        // an active stack's id
  std::optional<std::string> pop_hotkey{std::string(kDefaultPopHotkey)};  // none: no pop shortcut
  std::optional<std::string> paste_hotkey;                         // none: no paste shortcut
  bool close_to_tray = true;
  bool launch_at_login = false;
  bool keep_pop_warm = false;
  bool enter_pops = false;
  KindLabel kind_label = KindLabel::top_left;
  EditClick edit_click = EditClick::double_;
  NoteDateFormat date_format = NoteDateFormat::written;
  TrashRetention trash_retention = TrashRetention::days30;
  NoticeTime notices = NoticeTime::manual;
  bool claude_connection = false;

  bool operator==(const GeneralSettings&) const = default;
};

// A partial change: an empty member leaves the setting as it is; a cleared
// `Patch` stores null (for popHotkey that means no shortcut, not the default).
struct GeneralSettingsPatch {
  std::optional<KindLabel> kind_label;
  std::optional<EditClick> edit_click;
  std::optional<NoteDateFormat> date_format;
  std::optional<Patch<std::string>> pop_hotkey;
  std::optional<Patch<std::string>> paste_hotkey;
  std::optional<bool> close_to_tray;
  std::optional<bool> launch_at_login;
  std::optional<bool> keep_pop_warm;
  std::optional<Patch<std::string>> current_stack;
  std::optional<bool> enter_pops;
  std::optional<TrashRetention> trash_retention;
  std::optional<NoticeTime> notices;
  std::optional<bool> claude_connection;

  bool operator==(const GeneralSettingsPatch&) const = default;
};

// The shortcut rule: the text trimmed of white space must be 1 to 64
// characters, each printable ASCII (32 to 126, so inner spaces are allowed).
// Answers the trimmed text, or none.
[[nodiscard]] std::optional<std::string> hotkey_normalize(std::string_view text);

// The record of defaults, for callers that cannot read the stored one.
[[nodiscard]] GeneralSettings general_settings_default();

// Whether the id names a stack that is not archived.
[[nodiscard]] Result<bool> stack_is_active(Connection& conn, std::string_view stack_id);

// The record a stored "general" value stands for (anything but an object
// reads as the empty object). Fails only on a database failure of the stack check.
[[nodiscard]] Result<GeneralSettings> general_settings_read(Connection& conn, const nlohmann::json& stored);

// Reads the stored record: inside the caller's transaction, or under the
// connection lock.
[[nodiscard]] Result<GeneralSettings> general_settings_get(Connection& conn);
[[nodiscard]] Result<GeneralSettings> general_settings_get(const Store& store);

// Applies a patch in one write transaction and answers the record read back
// from the written object. A shortcut that breaks the rule is `invalid_input`
// "a hotkey is 1 to 64 printable ASCII characters"; a current stack that is
// missing or archived is `not_found`; either way nothing is written.
[[nodiscard]] Result<GeneralSettings> general_settings_set(const Store& store, const GeneralSettingsPatch& patch);

// Whether the stored claudeConnection member is exactly the JSON value true.
[[nodiscard]] Result<bool> claude_connection_enabled(Connection& conn);

}  // namespace quillory
