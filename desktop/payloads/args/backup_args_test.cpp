/*
 * Checks what the reader of `settings` accepts and refuses. The helpers wrap a JSON value in a
 * payload, run the reader on it and compare the record or the full rejection text.
 */
#include "desktop/payloads/args/backup_args.h"

#include <gtest/gtest.h>

#include "desktop/payloads/args/args_test_support.h"

namespace quillory {
namespace {

using test::Rejection;

TEST(BackupSettingsArg, Refusals) {
  // A -1 is an integer outside the u32 range, so it is an invalid value, whereas null is an
  // invalid type.
  const Rejection backup[] = {
      {R"({"schedule":null})", "invalid type: null, expected string or map"},
      {R"({"keepDaily":null})", "invalid type: null, expected u32"},
      {R"({"keepWeekly":-1})", "invalid value: integer `-1`, expected u32"},
      {"null", "invalid type: null, expected struct BackupSettings"},
  };
  test::expect_rejections(ipc_arg_backup_settings, "set_backup_settings", "settings", backup);
}

TEST(BackupSettingsArg, MissingKeysTakeDefaultsNotStoredValues) {
  EXPECT_EQ(test::read_accepted(ipc_arg_backup_settings, "set_backup_settings", "settings", "{}"), BackupSettings{});
  const auto given = test::read_accepted(ipc_arg_backup_settings, "set_backup_settings", "settings",
                                         R"({"schedule":"off","keepDaily":0,"mirrorFolder":"D:\\mirror"})");
  // The given 0 is kept, not swapped for a default; the missing `keepWeekly` becomes 8. The extra
  // parentheses keep the macro from splitting at the commas.
  EXPECT_EQ(given, (BackupSettings{.schedule = BackupSchedule::off,
                                   .keep_daily = 0,
                                   .keep_weekly = 8,
                                   .mirror_folder = "D:\\mirror",
                                   .last_snapshot_day = std::nullopt}));
  // Array values fill members by position, "off" then 3, and the rest keep their defaults.
  BackupSettings short_array;
  short_array.schedule = BackupSchedule::off;
  short_array.keep_daily = 3;
  EXPECT_EQ(test::read_accepted(ipc_arg_backup_settings, "set_backup_settings", "settings", R"(["off",3])"),
            short_array);
}

}  // namespace
}  // namespace quillory
