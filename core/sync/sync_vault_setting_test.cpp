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

TEST_F(SyncVaultSettingTest, DatabaseFailuresAreAnsweredNotTakenAsOff) {
  exec("DROP TABLE settings");
  auto syncs = store_read(store(), [](Connection& conn) { return sync_sealed_note_syncs(conn, "in-synced"); });
  ASSERT_FALSE(syncs);
  EXPECT_EQ(syncs.error().code(), ErrorCode::db);
}

}  // namespace
}  // namespace quillory::testing
