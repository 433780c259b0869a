// Switching pictures in sync on and off: what is stored and which picture
// listings are forgotten.
#include "core/sync/sync_attachments_setting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/sync/sync_state_test_fixture.h"

namespace quillory::testing {
namespace {

class SyncAttachmentsSettingTest : public SyncStateTest {
 protected:
  void SetUp() override {
    SyncStateTest::SetUp();
    stack("D", "drive");
    // The text 'listed' stands in for a listing time, so a test can tell an untouched column from
    // one cleared to NULL.
    exec("INSERT INTO sync_stack (stack_id, provider, blobs_listed_at) VALUES ('D', 'drive', 'listed')");
  }
  SqlValue listed() { return value("SELECT blobs_listed_at FROM sync_stack WHERE stack_id = 'D'"); }
  // The outer SELECT yields one row even when the setting is missing; the inner query then gives
  // NULL, which the tests compare with SqlValue().
  SqlValue stored() { return value("SELECT (SELECT json FROM settings WHERE key = 'sync_attachments')"); }
};

TEST_F(SyncAttachmentsSettingTest, OnlyTurningOnForgetsTheListings) {
  struct Step {
    bool on;
    SqlValue stored_after;
    SqlValue listed_after;
  };
  // A missing row means on: the first "on" writes nothing.
  const Step steps[] = {
      {true, SqlValue(), SqlValue("listed")},
      {false, SqlValue("false"), SqlValue("listed")},
      {false, SqlValue("false"), SqlValue("listed")},
      {true, SqlValue("true"), SqlValue()},
  };
  // The steps share one store, so their order matters: each starts from what the last one left.
  // Only the fourth goes from off to on, and only it clears the listing.
  for (const auto& step : steps) {
    auto set = sync_set_attachments_setting(store(), step.on);
    ASSERT_TRUE(set) << set.error().display();
    EXPECT_EQ(*set, step.on);
    EXPECT_EQ(stored(), step.stored_after) << step.on;
    EXPECT_EQ(listed(), step.listed_after) << step.on;
  }
}

TEST_F(SyncAttachmentsSettingTest, AStoredValueThatIsNotABooleanCountsAsOn) {
  // The stored JSON is the string "false", not the boolean, so on is already in force and the call
  // returns before writing.
  exec("INSERT INTO settings (key, json) VALUES ('sync_attachments', '\"false\"')");
  ASSERT_TRUE(sync_set_attachments_setting(store(), true));
  EXPECT_EQ(stored(), SqlValue("\"false\""));
  EXPECT_EQ(listed(), SqlValue("listed"));
}

TEST_F(SyncAttachmentsSettingTest, AFailedWriteLeavesEverythingAsItWas) {
  exec("INSERT INTO settings (key, json) VALUES ('sync_attachments', 'false')");
  // The trigger refuses the clearing of the listing time, which runs after the setting was
  // written. Finding 'false' afterwards therefore shows that the earlier write was rolled back.
  exec("CREATE TRIGGER no_clear BEFORE UPDATE ON sync_stack BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto set = sync_set_attachments_setting(store(), true);
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().code(), ErrorCode::db);
  EXPECT_EQ(stored(), SqlValue("false"));
}

}  // namespace
}  // namespace quillory::testing
