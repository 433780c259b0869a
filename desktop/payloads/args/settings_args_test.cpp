#include "desktop/payloads/args/settings_args.h"

#include <gtest/gtest.h>

#include "desktop/payloads/args/args_test_support.h"

namespace quillory {
namespace {

using test::Rejection;

TEST(GeneralSettingsPatchArg, ReadsEveryKeyAndSkipsOthers) {
  EXPECT_EQ(test::read_accepted(ipc_arg_general_settings_patch, "set_general_settings", "patch", "{}"),
            GeneralSettingsPatch{});
  EXPECT_EQ(test::read_accepted(ipc_arg_general_settings_patch, "set_general_settings", "patch",
                                R"({"closeToTray":null,"notices":null,"theme":"dark"})"),
            GeneralSettingsPatch{});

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
  EXPECT_EQ(short_array.kind_label, KindLabel::off);
  EXPECT_EQ(short_array.close_to_tray, true);
}

TEST(SettingsPatchArgs, Refusals) {
  const Rejection general[] = {
      {"null", "invalid type: null, expected struct GeneralSettingsPatch"},
      {R"({"popHotkey":"Ctrl+Shift+P"})", "invalid type: string \"Ctrl+Shift+P\", expected adjacently tagged enum Patch"},
      {R"({"kindLabel":"TopLeft"})", "unknown variant `TopLeft`, expected one of `off`, `topLeft`, `bottomRight`"},
      {"[null,null,null,null,null,null,null,null,null,null,null,null,null,null]",
       "invalid length 14, expected fewer elements in array"},
  };
  test::expect_rejections(ipc_arg_general_settings_patch, "set_general_settings", "patch", general);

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

  const Rejection organization[] = {
      {R"({"later":null})", "invalid type: null, expected a boolean"},
      {"[true,null,null,null]", "invalid length 4, expected struct OrganizationSettingsPatch with 6 elements"},
      {"[true,null,null,null,null,false,null]", "invalid length 7, expected fewer elements in array"},
  };
  test::expect_rejections(ipc_arg_organization_settings_patch, "set_organization_settings", "patch", organization);

  const Rejection vault[] = {
      {R"({"unlockMinutes":-5})", "invalid value: integer `-5`, expected u32"},
      {"[15,1]", "invalid length 2, expected fewer elements in array"},
  };
  test::expect_rejections(ipc_arg_vault_settings_patch, "set_vault_settings", "patch", vault);

  const Rejection backup[] = {
      {R"({"schedule":null})", "invalid type: null, expected string or map"},
      {R"({"keepDaily":null})", "invalid type: null, expected u32"},
      {R"({"keepWeekly":-1})", "invalid value: integer `-1`, expected u32"},
      {"null", "invalid type: null, expected struct BackupSettings"},
  };
  test::expect_rejections(ipc_arg_backup_settings, "set_backup_settings", "settings", backup);
}

TEST(SettingsPatchArgs, ArrayFormsNeedTheirValuesWithoutDefaults) {
  const auto detection =
      test::read_accepted(ipc_arg_detection_settings_patch, "set_detection_settings", "patch", "[null,null,true]");
  EXPECT_FALSE(detection.kind.has_value());
  EXPECT_FALSE(detection.enabled.has_value());
  EXPECT_EQ(detection.reminders, true);

  const auto organization = test::read_accepted(ipc_arg_organization_settings_patch, "set_organization_settings",
                                                "patch", "[true,null,null,null,null]");
  EXPECT_EQ(organization.tags, true);
  EXPECT_FALSE(organization.stacks || organization.duplicates || organization.archive || organization.tend);
  EXPECT_FALSE(organization.later);
  EXPECT_TRUE(test::read_accepted(ipc_arg_organization_settings_patch, "set_organization_settings", "patch",
                                  R"({"later":true,"tend":false})")
                  .later);

  // Values are judged by the apply steps, not here.
  EditorPreferencesPatch small_font;
  small_font.font_size = 4;
  small_font.tool = "undo";
  EXPECT_EQ(test::read_accepted(ipc_arg_editor_preferences_patch, "set_editor_preferences", "patch",
                                R"({"fontSize":4,"tool":"undo"})"),
            small_font);
  EXPECT_EQ(test::read_accepted(ipc_arg_vault_settings_patch, "set_vault_settings", "patch", "[10]").unlock_minutes,
            10u);
  EXPECT_EQ(test::read_accepted(ipc_arg_vault_settings_patch, "set_vault_settings", "patch", "[]"),
            VaultSettingsPatch{});
}

TEST(BackupSettingsArg, MissingKeysTakeDefaultsNotStoredValues) {
  EXPECT_EQ(test::read_accepted(ipc_arg_backup_settings, "set_backup_settings", "settings", "{}"), BackupSettings{});
  const auto given = test::read_accepted(ipc_arg_backup_settings, "set_backup_settings", "settings",
                                         R"({"schedule":"off","keepDaily":0,"mirrorFolder":"D:\\mirror"})");
  EXPECT_EQ(given, (BackupSettings{.schedule = BackupSchedule::off,
                                   .keep_daily = 0,
                                   .keep_weekly = 8,
                                   .mirror_folder = "D:\\mirror",
                                   .last_snapshot_day = std::nullopt}));
  BackupSettings short_array;
  short_array.schedule = BackupSchedule::off;
  short_array.keep_daily = 3;
  EXPECT_EQ(test::read_accepted(ipc_arg_backup_settings, "set_backup_settings", "settings", R"(["off",3])"),
            short_array);
}

}  // namespace
}  // namespace quillory
