// Settings reads against a real database: what each answers for a missing
// row, and the flags and minutes whose reading rules live here.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/settings/settings_reads.h"
#include "core/store/stacks/stacks_test_support.h"

namespace quillory {
namespace {

// Lets a test place raw text under a settings key, valid JSON or not, or take the row away to see
// the defaults.
class SettingsReadsTest : public StoreFixture {
 protected:
  // Stores `json` under `key`, or removes the row for none.
  void put(const std::string& key, const std::optional<std::string>& json) {
    if (!json) {
      exec("DELETE FROM settings WHERE key = ?1", {key});
      return;
    }
    // Replaces an existing row, so a loop can store one case after another under the same key.
    exec("INSERT INTO settings (key, json) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET json = excluded.json",
         {key, *json});
  }
};

TEST_F(SettingsReadsTest, RecordsWithoutARowAreTheirDefaults) {
  // Rows are removed first, so the result does not depend on what the fixture's database starts
  // with.
  for (const char* key : {"general", "appearance", "editor", "detection", "backups"}) put(key, std::nullopt);
  EXPECT_EQ(store_read_general_settings(store()), general_settings_default());
  EXPECT_EQ(store_read_appearance_settings(store()), AppearanceSettings{});
  EXPECT_EQ(store_read_editor_preferences(store()), EditorPreferences{});
  EXPECT_EQ(store_read_detection_settings(store()), DetectionSettings{});
  EXPECT_EQ(store_read_backup_settings(store()), BackupSettings{});

  // The stored value, not a default, once there is one.
  put("detection", R"({"enabled":{"todo":false},"reminders":true})");
  auto detection = store_read_detection_settings(store());
  ASSERT_TRUE(detection) << detection.error().display();
  EXPECT_TRUE(detection->reminders);
  EXPECT_FALSE(detection->enabled.todo);
}

TEST_F(SettingsReadsTest, UnlockMinutesAreOneOfTheFourChoicesElseFifteen) {
  struct Case {
    std::optional<std::string> stored;
    std::uint32_t minutes;
  };
  // A near miss gives 15 and is never rounded or converted: 45 is not a choice and 30.0 is a JSON
  // float. 4294967326 is 2^32 + 30, so the value must be checked before it is narrowed to 32 bits.
  const Case cases[] = {
      {std::nullopt, 15},
      {R"({"unlockMinutes":60})", 60},
      {R"({"unlockMinutes":5})", 5},
      {R"({"unlockMinutes":45})", 15},
      {R"({"unlockMinutes":30.0})", 15},
      {R"({"unlockMinutes":-15})", 15},
      {R"({"unlockMinutes":"15"})", 15},
      {R"({"unlockMinutes":4294967326})", 15},  // 30 once cut to 32 bits
      {R"({})", 15},
      {"[60]", 15},
      {"not json", 15},
  };
  for (const auto& c : cases) {
    put("vault", c.stored);
    EXPECT_EQ(store_read_vault_unlock_minutes(store()), c.minutes) << c.stored.value_or("no row");
  }
}

TEST_F(SettingsReadsTest, SyncFlagsTakeOnlyABooleanElseTheirOwnDefault) {
  struct Case {
    std::optional<std::string> stored;
    bool vault;        // "sync_vault", default off
    bool attachments;  // "sync_attachments", default on
  };
  // The two columns agree only for the JSON booleans true and false. Any other text leaves each
  // flag at its own default, so the same input gives false for the vault and true for attachments.
  const Case cases[] = {
      {std::nullopt, false, true},  {"null", false, true},   {"\"true\"", false, true},
      {"not json", false, true},    {"true", true, true},    {"false", false, false},
      {R"({"enabled":true})", false, true},
  };
  for (const auto& c : cases) {
    // The same text goes under both keys, which shows that the flags differ in their fallback and
    // not in how they read a value.
    put("sync_vault", c.stored);
    put("sync_attachments", c.stored);
    const std::string what = c.stored.value_or("no row");
    EXPECT_EQ(store_read_sync_vault_setting(store()), c.vault) << what;
    EXPECT_EQ(store_read_sync_attachments_setting(store()), c.attachments) << what;
  }
}

TEST_F(SettingsReadsTest, WindowsHelloIsSetUpWhenItsRowExistsWhateverItHolds) {
  EXPECT_EQ(store_read_windows_hello_set(store()), false);
  // A JSON null is still a row, so it counts as set up.
  put("windowsHello", "null");
  EXPECT_EQ(store_read_windows_hello_set(store()), true);
  // A longer key that begins with the same name stays behind when the real row goes, so a lookup
  // by prefix would wrongly answer true below.
  put("windowsHelloStale", "[]");
  put("windowsHello", std::nullopt);
  EXPECT_EQ(store_read_windows_hello_set(store()), false);
}

}  // namespace
}  // namespace quillory
