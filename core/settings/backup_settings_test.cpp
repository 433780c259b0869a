/*
 * Checks the backup settings first as JSON text and then as a stored row. The text tests pin the
 * exact written form and which inputs the strict reader accepts or refuses. The store tests cover
 * what loading adds on top: defaults in place of an unreadable record, and counts clamped into
 * range.
 */
#include "core/settings/backup_settings.h"

#include <gtest/gtest.h>

#include "core/store/settings_test_store.h"

namespace quillory {
namespace {

// Starting from a non-empty string shows that the writer appends and does not overwrite.
std::string written(const BackupSettings& s) {
  std::string out = "prefix:";
  backup_settings_write_json(s, out);
  return out;
}

TEST(BackupSettingsJson, WritesEveryMemberInDeclarationOrder) {
  EXPECT_EQ(written({}),
            R"(prefix:{"schedule":"daily","keepDaily":14,"keepWeekly":8,"mirrorFolder":null,"lastSnapshotDay":null})");
  // The folder holds one backslash and two quotes, and the expected raw string shows each of them
  // escaped.
  EXPECT_EQ(written({BackupSchedule::off, 3, 8, "D:\\Mirror \"x\"", "2024-05-01"}),
            R"(prefix:{"schedule":"off","keepDaily":3,"keepWeekly":8,"mirrorFolder":"D:\\Mirror \"x\"","lastSnapshotDay":"2024-05-01"})");
}

TEST(BackupSettingsJson, ReadsObjectAndArrayFormsAndRefusesWhatTheFormForbids) {
  struct Case {
    const char* text;
    std::optional<BackupSettings> want;  // none: refused
  };
  const BackupSettings defaults;
  // A keepDaily of 0 is accepted because the range is applied on load and not here. 4294967296 is
  // 2^32, one more than a 32-bit count can hold. 2.0 is refused although it is whole, and an array
  // may hold five members but not six.
  const Case cases[] = {
      {"{}", defaults},
      {R"({"schedule":"off","keepDaily":3})", BackupSettings{BackupSchedule::off, 3, 8, {}, {}}},
      {R"({"keepWeekly":2,"schedule":{"off":null},"lastSnapshotDay":"2024-01-02"})",
       BackupSettings{BackupSchedule::off, 14, 2, {}, "2024-01-02"}},
      {R"({"mirrorFolder":null,"extra":[1,{"a":2}]})", defaults},
      {R"(["off"])", BackupSettings{BackupSchedule::off, 14, 8, {}, {}}},
      {R"(["daily",1,2,"m","d"])", BackupSettings{BackupSchedule::daily, 1, 2, "m", "d"}},
      {R"({"keepDaily":0})", BackupSettings{BackupSchedule::daily, 0, 8, {}, {}}},
      {R"(["daily",1,2,"m","d",6])", std::nullopt},
      {R"({"schedule":"Daily"})", std::nullopt},
      {R"({"schedule":{}})", std::nullopt},
      {R"({"schedule":{"off":null,"daily":null}})", std::nullopt},
      {R"({"schedule":"daily","schedule":"off"})", std::nullopt},
      {R"({"keepDaily":-1})", std::nullopt},
      {R"({"keepDaily":4294967296})", std::nullopt},
      {R"({"keepDaily":2.0})", std::nullopt},
      {R"({"mirrorFolder":3})", std::nullopt},
      {R"({} x)", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = json_parse_backup_settings(c.text);
    if (c.want) {
      ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error().to_string();
      EXPECT_EQ(*r, *c.want) << c.text;
    } else {
      EXPECT_FALSE(r.has_value()) << c.text;
    }
  }
  // The table shows only that the text is refused; the message proves that the repeated key was
  // the reason.
  auto dup = json_parse_backup_settings(R"({"schedule":"daily","schedule":"off"})");
  ASSERT_FALSE(dup.has_value());
  EXPECT_EQ(dup.error().message, "duplicate field `schedule`");
}

class BackupSettingsStoreTest : public testing_settings::SettingsStore {
 protected:
  // EXPECT is used because ASSERT needs a function returning void. After a failure the defaults
  // are returned so the test can go on.
  BackupSettings load() {
    auto r = store_read(store(), [](Connection& c) { return backup_settings_load(c); });
    EXPECT_TRUE(r.has_value());
    return r ? *r : BackupSettings{};
  }
};

TEST_F(BackupSettingsStoreTest, LoadFallsBackToDefaultsAndClampsTheCounts) {
  EXPECT_EQ(load(), BackupSettings{});
  // This text parses, so "off" is kept while 0 is raised to 1 and 1000 is lowered to 366.
  put("backups", R"({"keepDaily":0,"keepWeekly":1000,"schedule":"off"})");
  EXPECT_EQ(load(), (BackupSettings{BackupSchedule::off, 1, 366, {}, {}}));
  // A negative count makes the whole record unreadable, so the valid "off" is lost with it.
  put("backups", R"({"schedule":"off","keepDaily":-1})");
  EXPECT_EQ(load(), BackupSettings{}) << "an unreadable record is not read in part";
  EXPECT_EQ(stored("backups"), R"({"schedule":"off","keepDaily":-1})") << "and stays until the next store";
}

TEST_F(BackupSettingsStoreTest, StoreWritesTheRecordsOwnForm) {
  // Both counts lie inside the clamped range; otherwise the record loaded at the end would differ
  // from the one stored.
  const BackupSettings settings{BackupSchedule::daily, 7, 4, "/mnt/mirror", "2024-03-09"};
  auto r = store_read(store(), [&](Connection& c) { return backup_settings_store(c, settings); });
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(stored("backups"),
            R"({"schedule":"daily","keepDaily":7,"keepWeekly":4,"mirrorFolder":"/mnt/mirror","lastSnapshotDay":"2024-03-09"})");
  EXPECT_EQ(load(), settings);
}

}  // namespace
}  // namespace quillory
