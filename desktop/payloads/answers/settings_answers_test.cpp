// Settings answers: exact texts and key orders; absent values stay as null keys.
#include "desktop/payloads/answers/settings_answers.h"

#include <optional>

#include <gtest/gtest.h>

#include "desktop/payloads/answers/answer_test_support.h"

namespace quillory {
namespace {

using answer_test::expect_cases;

// Each case holds a label, the text a writer gives and the text expected of it, so a renamed key,
// a moved key or a key dropped because its value is absent shows up as a different string.
TEST(SettingsAnswers, SettingsRecords) {
  // Left at the defaults but for the stack, so the first case also pins those defaults: a core
  // change of, say, trash_retention from days30 changes the text expected here.
  GeneralSettings general;
  general.current_stack = "01S";
  // The switches start out on, so the two turned off below are the only false values in the
  // expected `enabled` object, third and ninth of the nine; a writer that mixed up either with
  // another switch would move a false.
  KindSwitches switches;
  switches.link = false;
  // The member ends in an underscore because `long` is a C++ keyword; the page's key is plain
  // `long`.
  switches.long_ = false;

  // The saved case names its members in the order GeneralSettings declares them, as designated
  // initializers must, so current_stack comes first there but currentStack ninth in the text. The
  // appearance, editor and detection records are filled by position, so a member added or moved in
  // the core shifts what each value means here.
  expect_cases({
      {"general settings at their defaults, on a stack", json_to_string(general),
       R"({"kindLabel":"topLeft","editClick":"double","dateFormat":"written","popHotkey":"Ctrl+Shift+P",)"
       R"("pasteHotkey":null,"closeToTray":true,"launchAtLogin":false,"keepPopWarm":false,"currentStack":"01S",)"
       R"("enterPops":false,"trashRetention":"days30","notices":"manual","claudeConnection":false})"},
      {"saved general settings",
       json_to_string(GeneralSettingsSaved{GeneralSettings{.current_stack = std::nullopt,
                                                           .pop_hotkey = std::nullopt,
                                                           .paste_hotkey = "Ctrl+Alt+V",
                                                           .close_to_tray = false,
                                                           .launch_at_login = true,
                                                           .keep_pop_warm = true,
                                                           .enter_pops = true,
                                                           .kind_label = KindLabel::bottom_right,
                                                           .edit_click = EditClick::single,
                                                           .date_format = NoteDateFormat::short_,
                                                           .trash_retention = TrashRetention::immediate,
                                                           .notices = NoticeTime::seconds15,
                                                           .claude_connection = true},
                                           true}),
       R"({"settings":{"kindLabel":"bottomRight","editClick":"single","dateFormat":"short",)"
       R"("popHotkey":null,"pasteHotkey":"Ctrl+Alt+V","closeToTray":false,"launchAtLogin":true,)"
       R"("keepPopWarm":true,"currentStack":null,"enterPops":true,"trashRetention":"immediate",)"
       R"("notices":"seconds15","claudeConnection":true},"loginItemNotUpdated":true})"},
      {"appearance without default paper",
       json_to_string(AppearanceSettings{"admiral", ThemeMode::dark, true, Density::compact, false, std::nullopt}),
       R"({"theme":"admiral","mode":"dark","themePerStack":true,"density":"compact","motion":false,"defaultPaper":null})"},
      {"editor preferences", json_to_string(EditorPreferences{"Inter, sans-serif", 16, {"table", "code"}, true, false}),
       R"({"fontFace":"Inter, sans-serif","fontSize":16,"hiddenTools":["table","code"],"spellCheck":true,)"
       R"("smartTypography":false})"},
      {"detection settings: all nine switches in order", json_to_string(DetectionSettings{switches, true}),
       R"({"enabled":{"code":true,"todo":true,"link":false,"secret":true,"phone":true,"color":true,"part":true,)"
       R"("prompt":true,"long":false},"reminders":true})"},
  });
}

}  // namespace
}  // namespace quillory
