// Reading and patching the "general" settings object.
#include "core/settings/general_settings.h"

#include <utility>

#include "core/store/settings_table.h"
#include "core/settings/settings_fields.h"
#include "core/store/query.h"
#include "core/store/store.h"
#include "core/text/unicode.h"

namespace quillory {

namespace {

constexpr std::string_view kGeneralKey = "general";
// EXISTS gives one row in each case, so a missing stack and an archived one both answer false and
// neither looks like an empty result.
constexpr std::string_view kStackIsActive = "SELECT EXISTS(SELECT 1 FROM stacks WHERE id = ?1 AND archived_at IS NULL)";

// Takes the number from the constant, so the message follows a change of the limit.
std::string hotkey_sentence() {
  return "a hotkey is 1 to " + std::to_string(kHotkeyMaxChars) + " printable ASCII characters";
}

// A stored shortcut member: a string that passes the rule, else none.
std::optional<std::string> stored_hotkey(const nlohmann::json* member) {
  if (member == nullptr || !member->is_string()) return std::nullopt;
  return hotkey_normalize(member->get_ref<const std::string&>());
}

// The JSON value a shortcut patch stores; a set text must pass the rule.
Result<nlohmann::json> hotkey_patch_value(const Patch<std::string>& patch) {
  // A cleared patch becomes JSON null, which is a value to store and differs from a patch that
  // leaves the member out.
  if (!patch.value) return nlohmann::json(nullptr);
  auto normalized = hotkey_normalize(*patch.value);
  if (!normalized) return fail(CoreError::invalid_input(hotkey_sentence()));
  return nlohmann::json(std::move(*normalized));
}

}  // namespace

// The size counts bytes, which equals characters for any text that passes, since bytes outside
// ASCII are refused below. " Ctrl+Alt+N " answers "Ctrl+Alt+N", while a tab between two keys fails
// because its code is below 32.
std::optional<std::string> hotkey_normalize(std::string_view text) {
  const std::string_view trimmed = text_trim_white_space(text);
  if (trimmed.empty() || trimmed.size() > kHotkeyMaxChars) return std::nullopt;
  for (char c : trimmed) {
    // Plain char may be signed; the cast makes a byte such as 0xC3 compare as 195 on each
    // platform.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte > 126) return std::nullopt;
  }
  return std::string(trimmed);
}

GeneralSettings general_settings_default() { return GeneralSettings{}; }

Result<bool> stack_is_active(Connection& conn, std::string_view stack_id) {
  return core_result(query_row(conn, kStackIsActive, {stack_id}, rows::bool0));
}

// Begins with the defaults and takes each member on its own. A current stack that is missing or
// archived reads as none without an error, and the stored member is not changed by the read.
Result<GeneralSettings> general_settings_read(Connection& conn, const nlohmann::json& stored) {
  GeneralSettings out;
  if (const nlohmann::json* m = settings_member(stored, "currentStack"); m != nullptr && m->is_string()) {
    const auto& id = m->get_ref<const std::string&>();
    QUILLORY_TRY_ASSIGN(auto active, stack_is_active(conn, id));
    if (active) out.current_stack = id;
  }
  // Only a missing member brings the default back: a stored null is the
  // user's choice of no pop shortcut.
  if (const nlohmann::json* m = settings_member(stored, "popHotkey"); m != nullptr) out.pop_hotkey = stored_hotkey(m);
  // Needs no such test for presence, because the default is already none.
  out.paste_hotkey = stored_hotkey(settings_member(stored, "pasteHotkey"));
  // Each fallback is the value `out` already holds, so these defaults are defined in one place,
  // the struct.
  out.close_to_tray = settings_bool_or(stored, "closeToTray", out.close_to_tray);
  out.launch_at_login = settings_bool_or(stored, "launchAtLogin", out.launch_at_login);
  out.keep_pop_warm = settings_bool_or(stored, "keepPopWarm", out.keep_pop_warm);
  out.enter_pops = settings_bool_or(stored, "enterPops", out.enter_pops);
  out.kind_label = settings_enum_or(stored, "kindLabel", out.kind_label);
  out.edit_click = settings_enum_or(stored, "editClick", out.edit_click);
  out.date_format = settings_enum_or(stored, "dateFormat", out.date_format);
  out.trash_retention = settings_enum_or(stored, "trashRetention", out.trash_retention);
  out.notices = settings_enum_or(stored, "notices", out.notices);
  // The fallback is a literal false, the same as in `claude_connection_enabled`, so the two
  // readers agree whatever default the struct has.
  out.claude_connection = settings_bool_or(stored, "claudeConnection", false);
  return out;
}

Result<GeneralSettings> general_settings_get(Connection& conn) {
  QUILLORY_TRY_ASSIGN(auto object, settings_read_object(conn, kGeneralKey));
  return general_settings_read(conn, object);
}

Result<GeneralSettings> general_settings_get(const Store& store) {
  return store_read(store, [](Connection& conn) { return general_settings_get(conn); });
}

Result<GeneralSettings> general_settings_set(const Store& store, const GeneralSettingsPatch& patch) {
  // The shortcut rule needs no database: refuse before taking the lock.
  std::optional<nlohmann::json> pop, paste;
  // Two levels of absence matter here: an empty `pop` leaves the stored shortcut alone, while a
  // `pop` that holds JSON null overwrites it with null.
  if (patch.pop_hotkey) {
    QUILLORY_TRY_ASSIGN(auto value, hotkey_patch_value(*patch.pop_hotkey));
    pop = std::move(value);
  }
  if (patch.paste_hotkey) {
    QUILLORY_TRY_ASSIGN(auto value, hotkey_patch_value(*patch.paste_hotkey));
    paste = std::move(value);
  }

  // Takes the connection so that the stack check runs in the same transaction as the write; a
  // check made earlier could be out of date by the time the id is stored.
  auto edit = [&](Connection& conn, nlohmann::json& object) -> Status {
    // Comes before the assignments, so a refusal leaves `object` as it was read. Clearing the
    // current stack has no id to look up and skips the check.
    if (patch.current_stack && patch.current_stack->value) {
      QUILLORY_TRY_ASSIGN(auto active, stack_is_active(conn, *patch.current_stack->value));
      if (!active) return fail(CoreError::not_found());
    }
    if (pop) object["popHotkey"] = *pop;
    if (paste) object["pasteHotkey"] = *paste;
    if (patch.close_to_tray) object["closeToTray"] = *patch.close_to_tray;
    if (patch.launch_at_login) object["launchAtLogin"] = *patch.launch_at_login;
    if (patch.keep_pop_warm) object["keepPopWarm"] = *patch.keep_pop_warm;
    if (patch.current_stack) object["currentStack"] = settings_patch_value(*patch.current_stack);
    if (patch.enter_pops) object["enterPops"] = *patch.enter_pops;
    // Enum settings are stored by name and not by number, so reordering the enumerators does not
    // change what a stored value means.
    if (patch.kind_label) object["kindLabel"] = std::string(enum_name(*patch.kind_label));
    if (patch.edit_click) object["editClick"] = std::string(enum_name(*patch.edit_click));
    if (patch.date_format) object["dateFormat"] = std::string(enum_name(*patch.date_format));
    if (patch.trash_retention) object["trashRetention"] = std::string(enum_name(*patch.trash_retention));
    if (patch.notices) object["notices"] = std::string(enum_name(*patch.notices));
    if (patch.claude_connection) object["claudeConnection"] = *patch.claude_connection;
    return {};
  };
  // Building the answer with `general_settings_read` checks the stored stack again, so a stack
  // archived since it was chosen comes back as none even when the patch does not mention it.
  return settings_patch_in(store, kGeneralKey, edit, general_settings_read);
}

// Reads the one member directly and so avoids the stack query that a full read may make. A missing
// member, null or the string "true" all answer false.
Result<bool> claude_connection_enabled(Connection& conn) {
  QUILLORY_TRY_ASSIGN(auto object, settings_read_object(conn, kGeneralKey));
  return settings_bool_or(object, "claudeConnection", false);
}

}  // namespace quillory
