#include "desktop/payloads/args/settings_args.h"

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/json/json_record.h"
#include "desktop/payloads/wire_values.h"

namespace quillory {

namespace {

const JsonRecord<GeneralSettingsPatch>& general_patch_record() {
  using P = GeneralSettingsPatch;
  static const JsonRecord<P> record("GeneralSettingsPatch",
                                    {
                                        json_field("kindLabel", &P::kind_label).defaulted(),
                                        json_field("editClick", &P::edit_click).defaulted(),
                                        json_field("dateFormat", &P::date_format).defaulted(),
                                        json_field("popHotkey", &P::pop_hotkey).defaulted(),
                                        json_field("pasteHotkey", &P::paste_hotkey).defaulted(),
                                        json_field("closeToTray", &P::close_to_tray).defaulted(),
                                        json_field("launchAtLogin", &P::launch_at_login).defaulted(),
                                        json_field("keepPopWarm", &P::keep_pop_warm).defaulted(),
                                        json_field("currentStack", &P::current_stack).defaulted(),
                                        json_field("enterPops", &P::enter_pops).defaulted(),
                                        json_field("trashRetention", &P::trash_retention).defaulted(),
                                        json_field("notices", &P::notices).defaulted(),
                                        json_field("claudeConnection", &P::claude_connection).defaulted(),
                                    });
  return record;
}

// Optional members without defaults: a missing key is absent, but the array
// form must hold all six.
const JsonRecord<EditorPreferencesPatch>& editor_patch_record() {
  using P = EditorPreferencesPatch;
  static const JsonRecord<P> record("EditorPreferencesPatch",
                                    {
                                        json_field("fontFace", &P::font_face),
                                        unsigned_field("fontSize", &P::font_size),
                                        json_field("tool", &P::tool),
                                        json_field("visible", &P::visible),
                                        json_field("spellCheck", &P::spell_check),
                                        json_field("smartTypography", &P::smart_typography),
                                    });
  return record;
}

const JsonRecord<DetectionSettingsPatch>& detection_patch_record() {
  using P = DetectionSettingsPatch;
  static const JsonRecord<P> record("DetectionSettingsPatch", {
                                                                  json_field("kind", &P::kind),
                                                                  json_field("enabled", &P::enabled),
                                                                  json_field("reminders", &P::reminders),
                                                              });
  return record;
}

const JsonRecord<OrganizationSettingsPatch>& organization_patch_record() {
  using P = OrganizationSettingsPatch;
  static const JsonRecord<P> record("OrganizationSettingsPatch", {
                                                                     json_field("tags", &P::tags),
                                                                     json_field("stacks", &P::stacks),
                                                                     json_field("duplicates", &P::duplicates),
                                                                     json_field("archive", &P::archive),
                                                                     json_field("tend", &P::tend),
                                                                     json_field("later", &P::later).defaulted(),
                                                                 });
  return record;
}

const JsonRecord<VaultSettingsPatch>& vault_patch_record() {
  static const JsonRecord<VaultSettingsPatch> record(
      "VaultSettingsPatch", {
                                unsigned_field("unlockMinutes", &VaultSettingsPatch::unlock_minutes).defaulted(),
                            });
  return record;
}

}  // namespace

JsonStatus json_read(const JsonView& v, GeneralSettingsPatch& out) { return general_patch_record().read(v, out); }
JsonStatus json_read(const JsonView& v, EditorPreferencesPatch& out) { return editor_patch_record().read(v, out); }
JsonStatus json_read(const JsonView& v, DetectionSettingsPatch& out) { return detection_patch_record().read(v, out); }
JsonStatus json_read(const JsonView& v, OrganizationSettingsPatch& out) {
  return organization_patch_record().read(v, out);
}
JsonStatus json_read(const JsonView& v, VaultSettingsPatch& out) { return vault_patch_record().read(v, out); }
JsonStatus json_read(const JsonView& v, BackupSettings& out) {
  // The backup record has one reader, the core's, which reads JSON text; the
  // page's value is handed to it as text so the page and the settings table
  // accept and refuse exactly the same records. The page's value has already
  // been parsed (unique keys, valid UTF-8), so only the message is kept: a
  // position would point into this text, not the page's.
  auto value = v.to_value();
  if (!value) return json_fail(std::move(value.error()));
  const std::string text = value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  auto parsed = json_parse_backup_settings(text);
  if (!parsed) return json_fail(JsonError{.message = std::move(parsed.error().message)});
  out = std::move(*parsed);
  return {};
}

ArgResult<GeneralSettingsPatch> ipc_arg_general_settings_patch(std::string_view command,
                                                               const InvokePayload& payload) {
  return read_arg<GeneralSettingsPatch>(command, "patch", payload);
}

ArgResult<EditorPreferencesPatch> ipc_arg_editor_preferences_patch(std::string_view command,
                                                                   const InvokePayload& payload) {
  return read_arg<EditorPreferencesPatch>(command, "patch", payload);
}

ArgResult<DetectionSettingsPatch> ipc_arg_detection_settings_patch(std::string_view command,
                                                                   const InvokePayload& payload) {
  return read_arg<DetectionSettingsPatch>(command, "patch", payload);
}

ArgResult<OrganizationSettingsPatch> ipc_arg_organization_settings_patch(std::string_view command,
                                                                         const InvokePayload& payload) {
  return read_arg<OrganizationSettingsPatch>(command, "patch", payload);
}

ArgResult<VaultSettingsPatch> ipc_arg_vault_settings_patch(std::string_view command, const InvokePayload& payload) {
  return read_arg<VaultSettingsPatch>(command, "patch", payload);
}

ArgResult<BackupSettings> ipc_arg_backup_settings(std::string_view command, const InvokePayload& payload) {
  return read_arg<BackupSettings>(command, "settings", payload);
}

}  // namespace quillory
