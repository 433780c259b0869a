/*
 * Pins down how settings patches sent as JSON become C++ records, and the exact message when they
 * do not fit. Accepted text goes through test::read_accepted and the result is compared as a whole
 * or field by field. Refused text sits in tables of input and message, which
 * test::expect_rejections runs against one reader. A call names the reader, the command and the
 * argument key, so these three have to match. The tests share no state and can run in any order.
 */
#include "desktop/payloads/args/settings_args.h"

#include <gtest/gtest.h>

#include "desktop/payloads/args/args_test_support.h"

namespace quillory {
namespace {

using test::Rejection;

TEST(GeneralSettingsPatchArg, ReadsEveryKeyAndSkipsOthers) {
  EXPECT_EQ(test::read_accepted(ipc_arg_general_settings_patch, "set_general_settings", "patch", "{}"),
            GeneralSettingsPatch{});
  // Null counts the same as a left-out key, even for a bool or an enum, and the unknown `theme` is
  // skipped rather than refused, so the patch stays untouched.
  EXPECT_EQ(test::read_accepted(ipc_arg_general_settings_patch, "set_general_settings", "patch",
                                R"({"closeToTray":null,"notices":null,"theme":"dark"})"),
            GeneralSettingsPatch{});

  // `popHotkey` and `currentStack` show the two spellings of a Patch: an object with `op` and
  // `value`, or an array with the operation first and the value second, so ["set","s1"] means the
  // same as {"op":"set","value":"s1"}.
  const auto patch = test::read_accepted(
      ipc_arg_general_settings_patch, "set_general_settings", "patch",
      R"({"kindLabel":"topLeft","editClick":"double","dateFormat":"short","popHotkey":{"op":"set","value":"Ctrl+Shift+P"},
          "pasteHotkey":{"op":"clear"},"closeToTray":true,"launchAtLogin":false,"keepPopWarm":true,
          "currentStack":["set","s1"],"enterPops":false,"trashRetention":"days30","notices":"minute1","claudeConnection":true})");
  EXPECT_EQ(patch.kind_label, KindLabel::top_left);
  EXPECT_EQ(patch.edit_click, EditClick::double_);
  EXPECT_EQ(patch.date_format, NoteDateFormat::short_);
  EXPECT_EQ(patch.pop_hotkey, Patch<std::string>::set("Ctrl+Shift+P"));
  EXPECT_EQ(patch.paste_hotkey, Patch<std::string>::clear());
  EXPECT_EQ(patch.current_stack, Patch<std::string>::set("s1"));
  EXPECT_EQ(patch.trash_retention, TrashRetention::days30);
  EXPECT_EQ(patch.notices, NoticeTime::minute1);
  EXPECT_EQ(patch.close_to_tray, true);
  EXPECT_EQ(patch.claude_connection, true);

  // Array values follow the key order; trailing ones may be left off.
  const auto short_array = test::read_accepted(ipc_arg_general_settings_patch, "set_general_settings", "patch",
                                               R"(["off",null,null,null,null,true])");
  // The first value fills `kindLabel` and the sixth `closeToTray`; the four nulls only hold the
  // places of the keys between them.
  EXPECT_EQ(short_array.kind_label, KindLabel::off);
  EXPECT_EQ(short_array.close_to_tray, true);
}

TEST(SettingsPatchArgs, Refusals) {
  // Null is fine for a key but not for the whole patch. Enum texts match by exact case, and a bare
  // string is no Patch because it lacks the operation. The patch has 13 keys, so an array of 14 is
  // one too long, and the message gives the full length.
  const Rejection general[] = {
      {"null", "invalid type: null, expected struct GeneralSettingsPatch"},
      {R"({"popHotkey":"Ctrl+Shift+P"})", "invalid type: string \"Ctrl+Shift+P\", expected adjacently tagged enum Patch"},
      {R"({"kindLabel":"TopLeft"})", "unknown variant `TopLeft`, expected one of `off`, `topLeft`, `bottomRight`"},
      {"[null,null,null,null,null,null,null,null,null,null,null,null,null,null]",
       "invalid length 14, expected fewer elements in array"},
  };
  test::expect_rejections(ipc_arg_general_settings_patch, "set_general_settings", "patch", general);

  // A whole number outside 0 to 255 is an invalid value, while 12.0 is an invalid type although it
  // equals 12. Five values are one short of six: this record's last key has no default for the
  // array form.
  const Rejection editor[] = {
      {R"({"fontSize":300})", "invalid value: integer `300`, expected u8"},
      {R"({"fontSize":12.0})", "invalid type: floating point `12.0`, expected u8"},
      {R"([null,12,null,null,null])", "invalid length 5, expected struct EditorPreferencesPatch with 6 elements"},
      {"true", "invalid type: boolean `true`, expected struct EditorPreferencesPatch"},
  };
  test::expect_rejections(ipc_arg_editor_preferences_patch, "set_editor_preferences", "patch", editor);

  const Rejection detection[] = {
      {R"(["code"])", "invalid length 1, expected struct DetectionSettingsPatch with 3 elements"},
      // Each value is read before the length is looked at.
      {"[true]", "invalid type: boolean `true`, expected a string"},
      {R"({"enabled":"no"})", "invalid type: string \"no\", expected a boolean"},
  };
  test::expect_rejections(ipc_arg_detection_settings_patch, "set_detection_settings", "patch", detection);
}

TEST(SettingsPatchArgs, ArrayFormsNeedTheirValuesWithoutDefaults) {
  // All three places must be filled, but null is enough to fill one: it leaves the field empty,
  // while ["code"] alone is refused above for its length.
  const auto detection =
      test::read_accepted(ipc_arg_detection_settings_patch, "set_detection_settings", "patch", "[null,null,true]");
  EXPECT_FALSE(detection.kind.has_value());
  EXPECT_FALSE(detection.enabled.has_value());
  EXPECT_EQ(detection.reminders, true);

  // Values are judged by the apply steps, not here.
  EditorPreferencesPatch small_font;
  small_font.font_size = 4;
  small_font.tool = "undo";
  EXPECT_EQ(test::read_accepted(ipc_arg_editor_preferences_patch, "set_editor_preferences", "patch",
                                R"({"fontSize":4,"tool":"undo"})"),
            small_font);
}

TEST(AppearanceSettingsPatchArg, DefaultPaperHasThreeOutcomes) {
  // Fixes the reader, command and key, so the checks below differ only in their JSON.
  auto read = [](std::string_view json) {
    return test::read_accepted(ipc_arg_appearance_settings_patch, "set_appearance_settings", "patch", json);
  };
  EXPECT_EQ(read("{}"), AppearanceSettingsPatch{});
  // Null must not mean clear: it leaves the paper as it is, and taking the paper away needs an
  // explicit {"op":"clear"}.
  EXPECT_EQ(read(R"({"defaultPaper":null})"), AppearanceSettingsPatch{});
  EXPECT_EQ(read(R"({"defaultPaper":{"op":"clear"}})").default_paper, Patch<PaperColor>::clear());
  EXPECT_EQ(read(R"({"defaultPaper":{"op":"set","value":"teal"}})").default_paper,
            Patch<PaperColor>::set(PaperColor::teal));
  // `defaultPaper` comes after these five keys, so the array may stop before it. The last value is
  // false on purpose, to show that false is kept and not taken for a missing value.
  const auto all = read(R"(["forest","dark",true,"compact",false])");
  EXPECT_EQ(all.theme, "forest");
  EXPECT_EQ(all.mode, ThemeMode::dark);
  EXPECT_EQ(all.theme_per_stack, true);
  EXPECT_EQ(all.density, Density::compact);
  EXPECT_EQ(all.motion, false);

  const Rejection cases[] = {
      {R"({"mode":"Dark"})", "unknown variant `Dark`, expected one of `light`, `dark`, `system`"},
      {R"({"density":"cosy"})", "unknown variant `cosy`, expected `comfortable` or `compact`"},
      {R"({"defaultPaper":"teal"})", "invalid type: string \"teal\", expected adjacently tagged enum Patch"},
      {"null", "invalid type: null, expected struct AppearanceSettingsPatch"},
  };
  test::expect_rejections(ipc_arg_appearance_settings_patch, "set_appearance_settings", "patch", cases);
}

}  // namespace
}  // namespace quillory
