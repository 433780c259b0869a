// Whether a sealed note syncs: the "sync_vault" setting crossed with the
// note's stack, against a migrated store.
#include "core/sync/sync_vault_setting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/sync/sync_state_test_fixture.h"

namespace quillory::testing {
namespace {

class SyncVaultSettingTest : public SyncStateTest {
 protected:
  void SetUp() override {
    SyncStateTest::SetUp();
    stack("synced", "onedrive");
    stack("local", "off");
    note_in("in-synced", "synced");
    note_in("in-local", "local");
  }
  void store_setting(const std::optional<std::string>& json) {
    exec("DELETE FROM settings WHERE key = 'sync_vault'");
    if (json) exec("INSERT INTO settings (key, json) VALUES ('sync_vault', ?1)", {*json});
  }
};

TEST_F(SyncVaultSettingTest, OnlyTheJsonBooleanTrueTurnsTheSettingOn) {
  struct Case {
    std::optional<std::string> stored;
    bool on;
  };
  const Case cases[] = {
      {std::nullopt, false}, {"true", true},   {" true\n", true}, {"false", false}, {"\"true\"", false},
      {"1", false},          {"null", false},  {"{}", false},     {"[true]", false}, {"true x", false},
      {"tru", false},
  };
  for (const auto& c : cases) {
    store_setting(c.stored);
    auto on = store_read(store(), [](Connection& conn) { return sync_vault_enabled(conn); });
    ASSERT_TRUE(on) << on.error().display();
    EXPECT_EQ(*on, c.on) << c.stored.value_or("(no row)");
  }
}

TEST_F(SyncVaultSettingTest, SealedNoteSyncsWhenTheSettingIsOnAndItsStackSyncs) {
  struct Case {
    std::optional<std::string> setting;
    std::string note;
    bool syncs;
  };
  const Case cases[] = {
      {"true", "in-synced", true},      {"true", "in-local", false},      {"true", "no-such-note", false},
      {"false", "in-synced", false},    {std::nullopt, "in-synced", false}, {"\"true\"", "in-synced", false},
  };
  for (const auto& c : cases) {
    store_setting(c.setting);
    auto syncs = store_read(store(), [&](Connection& conn) { return sync_sealed_note_syncs(conn, c.note); });
    ASSERT_TRUE(syncs) << syncs.error().display();
    EXPECT_EQ(*syncs, c.syncs) << c.setting.value_or("(no row)") << " / " << c.note;
  }
}

// Turning the setting on or off marks exactly the sealed notes of synced
// stacks as changed; storing the value in force marks nothing.
TEST_F(SyncVaultSettingTest, ChangingTheSettingMarksTheSealedNotesOfSyncedStacks) {
  note_in("plain-synced", "synced");
  for (const char* id : {"in-synced", "in-local"}) {
    exec("INSERT INTO vault_entries (note_id, label, nonce, ciphertext, vaulted_at) VALUES (?1, 'l', x'00', x'00', ?2)",
         {std::string(id), time_format_stamp(time_now_ms())});
  }
  auto log_rows = [&](const std::string& note) {
    return *value("SELECT count(*) FROM change_log WHERE note_id = ?1", {note}).as_int();
  };
  struct Step {
    bool on;
    std::int64_t marks_after;  // change-log rows of the sealed synced note
  };
  const Step steps[] = {{false, 0}, {true, 1}, {true, 1}, {false, 2}};
  for (const auto& step : steps) {
    auto set = sync_set_vault_setting(store(), step.on);
    ASSERT_TRUE(set) << set.error().display();
    EXPECT_EQ(*set, step.on);
    auto on = store_read(store(), [](Connection& conn) { return sync_vault_enabled(conn); });
    ASSERT_TRUE(on);
    EXPECT_EQ(*on, step.on);
    EXPECT_EQ(log_rows("in-synced"), step.marks_after) << step.on;
    if (step.marks_after > 0) {
      EXPECT_EQ(value("SELECT modified_at FROM change_log WHERE note_id = 'in-synced' ORDER BY seq DESC LIMIT 1"),
                value("SELECT modified_at FROM notes WHERE id = 'in-synced'"));
    }
    EXPECT_EQ(log_rows("in-local"), 0);
    EXPECT_EQ(log_rows("plain-synced"), 0);
  }
}

TEST_F(SyncVaultSettingTest, DatabaseFailuresAreAnsweredNotTakenAsOff) {
  exec("DROP TABLE settings");
  auto syncs = store_read(store(), [](Connection& conn) { return sync_sealed_note_syncs(conn, "in-synced"); });
  ASSERT_FALSE(syncs);
  EXPECT_EQ(syncs.error().code(), ErrorCode::db);
}

}  // namespace
}  // namespace quillory::testing
