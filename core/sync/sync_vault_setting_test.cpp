// Whether a sealed note syncs: the "sync_vault" setting crossed with the
// note's stack, against a migrated store.
#include "core/sync/sync_vault_setting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/sync/sync_state_test_fixture.h"

namespace quillory::testing {
namespace {

// Adds a stack that syncs and one that doesn't, with a note in each, so tests can cross the
// setting with both. The notes start unsealed; a test that needs sealed ones inserts the vault
// entries itself.
class SyncVaultSettingTest : public SyncStateTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, because the helpers below write into the store it
    // prepares.
    SyncStateTest::SetUp();
    stack("synced", "onedrive");
    stack("local", "off");
    note_in("in-synced", "synced");
    note_in("in-local", "local");
  }
  // Writes the row by plain SQL, so that texts sync_set_vault_setting would never store can be
  // tried too. Deleting first lets nullopt stand for a missing row and keeps one case from leaking
  // into the next.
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
  // White space around the boolean is still valid JSON and reads as on, while text after it or a
  // cut-off word makes the value unreadable and so off.
  const Case cases[] = {
      {std::nullopt, false}, {"true", true},   {" true\n", true}, {"false", false}, {"\"true\"", false},
      {"1", false},          {"null", false},  {"{}", false},     {"[true]", false}, {"true x", false},
      {"tru", false},
  };
  for (const auto& c : cases) {
    store_setting(c.stored);
    auto on = store_read(store(), [](Connection& conn) { return sync_vault_enabled(conn); });
    // Damaged values have to read as off without an error, so success is required before the value
    // is compared.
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
  // With the setting on, only the stack decides, and an unknown note gives false. With it off,
  // missing or a string, even the note in the synced stack doesn't sync.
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

// Turning the setting on or off has the sealed notes of synced stacks sent
// again whole, but only those whose body is unstamped (or its stamp
// unreadable) or stamped by this PC: a body another PC stamped stays that
// PC's, or this PC's next push would withdraw the other PC's sealed copy
// everywhere. Storing the value in force touches nothing.
TEST_F(SyncVaultSettingTest, ChangingTheSettingTouchesOnlyThisPcsSealedNotesOfSyncedStacks) {
  const std::string self = store().device_id();
  const std::string other_pc = "01HV00000000000000000000B2";
  const auto stamp_by = [](const std::string& device) {
    return R"({"hlc":"2026-01-01T00:00:00.000Z","device":")" + device + R"("})";
  };
  // One sealed note for each way its stamp and stack can combine; touched says whether a change of
  // the setting must reach it.
  struct Sealed {
    const char* id;
    const char* stack;
    std::optional<std::string> body_stamp;
    bool touched;
  };
  // The unreadable stamp names this device but has a time that doesn't parse, so it counts as no
  // stamp at all. The last note is this device's own, and only its unsynced stack keeps it out.
  const Sealed sealed[] = {
      {"unstamped", "synced", std::nullopt, true},
      {"by-this-pc", "synced", stamp_by(self), true},
      {"unreadable", "synced", R"({"hlc":"soon","device":")" + self + R"("})", true},
      {"by-another-pc", "synced", stamp_by(other_pc), false},
      {"this-pc-local", "local", stamp_by(self), false},
  };
  // Lies in a synced stack but gets no vault entry, so it must never be touched.
  note_in("plain-synced", "synced");
  for (const auto& n : sealed) {
    note_in(n.id, n.stack);
    if (n.body_stamp) exec("UPDATE notes SET body_stamp = ?1 WHERE id = ?2", {*n.body_stamp, std::string(n.id)});
    // The vault entry is what makes the note sealed for the query; its contents don't matter here.
    exec("INSERT INTO vault_entries (note_id, label, nonce, ciphertext, vaulted_at) VALUES (?1, 'l', x'00', x'00', ?2)",
         {std::string(n.id), time_format_stamp(time_now_ms())});
  }
  auto log_rows = [&](const std::string& note) {
    return *value("SELECT count(*) FROM change_log WHERE note_id = ?1", {note}).as_int();
  };
  struct Step {
    bool on;
    std::int64_t touches;  // change-log rows of each touched note after the step
  };
  // The store begins without a settings row, which reads as off, so the first step changes
  // nothing. Turning on gives each touched note one log row, repeating it adds none, and turning
  // off brings the total to two.
  for (const Step step : {Step{false, 0}, Step{true, 1}, Step{true, 1}, Step{false, 2}}) {
    auto set = sync_set_vault_setting(store(), step.on);
    ASSERT_TRUE(set) << set.error().display();
    EXPECT_EQ(*set, step.on);
    auto on = store_read(store(), [](Connection& conn) { return sync_vault_enabled(conn); });
    ASSERT_TRUE(on);
    EXPECT_EQ(*on, step.on);
    for (const auto& n : sealed) {
      const std::string id = n.id;
      if (!n.touched) {
        EXPECT_EQ(log_rows(id), 0) << id;
        // Comparing the whole stamp text shows that it wasn't rewritten, not merely that no log
        // row appeared.
        EXPECT_EQ(value("SELECT body_stamp FROM notes WHERE id = ?1", {id}), SqlValue(*n.body_stamp)) << id;
        continue;
      }
      EXPECT_EQ(log_rows(id), step.touches) << id << " after turning " << step.on;
      // Before the first real change there is no log row to read, and the stamps are still as
      // inserted.
      if (step.touches == 0) continue;
      // The newest log row must carry the full field set, so that the note is sent whole.
      EXPECT_EQ(value("SELECT fields FROM change_log WHERE note_id = ?1 ORDER BY seq DESC LIMIT 1", {id}),
                SqlValue(std::int64_t{511}))
          << id;
      // One clock stamp serves both places, so the note's modified time and its log row have to
      // agree.
      EXPECT_EQ(value("SELECT modified_at FROM change_log WHERE note_id = ?1 ORDER BY seq DESC LIMIT 1", {id}),
                value("SELECT modified_at FROM notes WHERE id = ?1", {id}));
      // The touch also claims the unstamped and unreadable bodies for this device, so the later
      // switch to off still finds them to be its own.
      EXPECT_EQ(value("SELECT json_extract(body_stamp, '$.device') FROM notes WHERE id = ?1", {id}), SqlValue(self))
          << id;
    }
    EXPECT_EQ(log_rows("plain-synced"), 0);
  }
}

// A lost settings table must not look like a missing row: that would read as off and answer false,
// hiding the failure.
TEST_F(SyncVaultSettingTest, DatabaseFailuresAreAnsweredNotTakenAsOff) {
  exec("DROP TABLE settings");
  auto syncs = store_read(store(), [](Connection& conn) { return sync_sealed_note_syncs(conn, "in-synced"); });
  ASSERT_FALSE(syncs);
  EXPECT_EQ(syncs.error().code(), ErrorCode::db);
}

}  // namespace
}  // namespace quillory::testing
