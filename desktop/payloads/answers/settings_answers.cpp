/*
 * Writes the settings records as the page receives them, translating field names into camelCase
 * keys. Most are flat objects; the saved answer nests the general settings, and the detection
 * settings nest an object of kind switches that is filled from a table of names.
 */
#include "desktop/payloads/answers/settings_answers.h"

#include <cstddef>

namespace quillory {

namespace {

// All nine switches, in their declared order.
void write_kind_switches(JsonWriter& w, const KindSwitches& switches) {
  w.begin_object();
  // The index links each name to its switch, so kKindSwitchNames and kind_switch_get must keep the
  // same order; otherwise a value goes out under another kind's key.
  for (std::size_t i = 0; i < kKindSwitchNames.size(); ++i) {
    w.field(kKindSwitchNames[i], kind_switch_get(switches, i));
  }
  w.end_object();
}

}  // namespace

void json_write(JsonWriter& w, const GeneralSettings& v) {
  w.begin_object()
      .field("kindLabel", v.kind_label)
      .field("editClick", v.edit_click)
      .field("dateFormat", v.date_format)
      .field("popHotkey", v.pop_hotkey)
      .field("pasteHotkey", v.paste_hotkey)
      .field("closeToTray", v.close_to_tray)
      .field("launchAtLogin", v.launch_at_login)
      .field("keepPopWarm", v.keep_pop_warm)
      .field("currentStack", v.current_stack)
      .field("enterPops", v.enter_pops)
      .field("trashRetention", v.trash_retention)
      .field("notices", v.notices)
      .field("claudeConnection", v.claude_connection)
      .end_object();
}

// The login item flag sits beside the settings and not among them, so the nested object has the
// same form as a plain GeneralSettings answer.
void json_write(JsonWriter& w, const GeneralSettingsSaved& v) {
  w.begin_object()
      .field("settings", v.settings)
      .field("loginItemNotUpdated", v.login_item_not_updated)
      .end_object();
}

void json_write(JsonWriter& w, const AppearanceSettings& v) {
  w.begin_object()
      .field("theme", v.theme)
      .field("mode", v.mode)
      .field("themePerStack", v.theme_per_stack)
      .field("density", v.density)
      .field("motion", v.motion)
      .field("defaultPaper", v.default_paper)
      .end_object();
}

void json_write(JsonWriter& w, const EditorPreferences& v) {
  w.begin_object()
      .field("fontFace", v.font_face)
      .field("fontSize", v.font_size)
      .field("hiddenTools", v.hidden_tools)
      .field("spellCheck", v.spell_check)
      .field("smartTypography", v.smart_typography)
      .end_object();
}

void json_write(JsonWriter& w, const DetectionSettings& v) {
  // The key is written alone because the helper supplies its value as a whole object. Nothing may
  // be written between the two calls; "reminders" then continues the outer object.
  w.begin_object().key("enabled");
  write_kind_switches(w, v.enabled);
  w.field("reminders", v.reminders).end_object();
}

}  // namespace quillory
