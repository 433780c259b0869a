/*
 * Reads the `patch` argument of four settings commands into four patch types. An argument function
 * picks the type, the json_read overload of that type picks the record, and the record ties JSON
 * keys to members. The records differ in one main point: general and appearance fields carry
 * defaults, editor and detection fields do not, which decides how short an array may be. Each
 * record is a function-local static, built once even if threads race to the first call, and then
 * used as const.
 */
#include "desktop/payloads/args/settings_args.h"

#include "core/json/json_record.h"

namespace quillory {

namespace {

const JsonRecord<GeneralSettingsPatch>& general_patch_record() {
  using P = GeneralSettingsPatch;
  // Thirteen fields, listed in the order of the array form. Since they have defaults, an array may
  // stop early: five values reach pasteHotkey and leave closeToTray and what follows untouched.
  // Add a field at the end and with a default, otherwise arrays sent today would shift or be
  // refused.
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

const JsonRecord<AppearanceSettingsPatch>& appearance_patch_record() {
  using P = AppearanceSettingsPatch;
  // themePerStack sits between mode and density, so ["forest","dark",true,"compact",false] gives
  // density its fourth value and leaves defaultPaper out. For defaultPaper, null means unchanged,
  // {"op":"clear"} empties the setting and {"op":"set","value":"teal"} fills it.
  static const JsonRecord<P> record("AppearanceSettingsPatch",
                                    {
                                        json_field("theme", &P::theme).defaulted(),
                                        json_field("mode", &P::mode).defaulted(),
                                        json_field("themePerStack", &P::theme_per_stack).defaulted(),
                                        json_field("density", &P::density).defaulted(),
                                        json_field("motion", &P::motion).defaulted(),
                                        json_field("defaultPaper", &P::default_paper).defaulted(),
                                    });
  return record;
}

// Optional members without defaults: a missing key is absent, but the array
// form must hold all six.
const JsonRecord<EditorPreferencesPatch>& editor_patch_record() {
  using P = EditorPreferencesPatch;
  // An array that changes the tool alone still has to spell out the other five as null, with the
  // tool in third place; in the object form the one key is enough.
  static const JsonRecord<P> record("EditorPreferencesPatch",
                                    {
                                        json_field("fontFace", &P::font_face),
                                        json_field("fontSize", &P::font_size),
                                        json_field("tool", &P::tool),
                                        json_field("visible", &P::visible),
                                        json_field("spellCheck", &P::spell_check),
                                        json_field("smartTypography", &P::smart_typography),
                                    });
  return record;
}

const JsonRecord<DetectionSettingsPatch>& detection_patch_record() {
  using P = DetectionSettingsPatch;
  // No field has a default, so an array needs three values, in the order kind, enabled, reminders,
  // with null for what is not given. An object may leave keys out because the members are
  // optional.
  static const JsonRecord<P> record("DetectionSettingsPatch", {
                                                                  json_field("kind", &P::kind),
                                                                  json_field("enabled", &P::enabled),
                                                                  json_field("reminders", &P::reminders),
                                                              });
  return record;
}

}  // namespace

// The type of `out` selects the overload and with it the record; a patch type added here needs
// both.
JsonStatus json_read(const JsonView& v, GeneralSettingsPatch& out) { return general_patch_record().read(v, out); }
JsonStatus json_read(const JsonView& v, AppearanceSettingsPatch& out) { return appearance_patch_record().read(v, out); }
JsonStatus json_read(const JsonView& v, EditorPreferencesPatch& out) { return editor_patch_record().read(v, out); }
JsonStatus json_read(const JsonView& v, DetectionSettingsPatch& out) { return detection_patch_record().read(v, out); }

ArgResult<GeneralSettingsPatch> ipc_arg_general_settings_patch(std::string_view command,
                                                               const InvokePayload& payload) {
  // The key is "patch" for the four functions, so the type argument alone decides which shape is
  // expected. A function that names the wrong type would read the same key by the rules of another
  // record.
  return read_arg<GeneralSettingsPatch>(command, "patch", payload);
}

ArgResult<AppearanceSettingsPatch> ipc_arg_appearance_settings_patch(std::string_view command,
                                                                     const InvokePayload& payload) {
  return read_arg<AppearanceSettingsPatch>(command, "patch", payload);
}

ArgResult<EditorPreferencesPatch> ipc_arg_editor_preferences_patch(std::string_view command,
                                                                   const InvokePayload& payload) {
  return read_arg<EditorPreferencesPatch>(command, "patch", payload);
}

ArgResult<DetectionSettingsPatch> ipc_arg_detection_settings_patch(std::string_view command,
                                                                   const InvokePayload& payload) {
  // The command name is passed through unchanged; it plays no part here in choosing the record.
  return read_arg<DetectionSettingsPatch>(command, "patch", payload);
}

}  // namespace quillory
