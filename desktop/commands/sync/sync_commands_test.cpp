// The sync panel's commands through the headless shell's invoke, over a real
// store and a registered worker handle whose channel the test reads.
#include <gtest/gtest.h>

#include "desktop/commands/sync/sync_commands_test_fixture.h"

namespace quillory::desktop {
namespace {

TEST(SyncCommands, SyncNowAndThePanelOnlyTellTheWorker) {
  SyncCommandFixture f;
  EXPECT_TRUE(f.ok("sync_now").is_null());
  EXPECT_EQ(f.sent(), (SyncMessage{SyncMessageKind::sync_now, 0}));
  EXPECT_TRUE(f.ok("sync_panel", {{"open", true}}).is_null());
  EXPECT_EQ(f.sent(), (SyncMessage{SyncMessageKind::panel, 1}));
  EXPECT_NE(f.rejection("sync_panel", {{"open", "yes"}}), "");
  EXPECT_NE(f.rejection("sync_panel"), "");
  EXPECT_EQ(f.sent(), std::nullopt);
  // A worker that has ended drops the message; the answer stays null.
  f.worker->shared->channel.close();
  EXPECT_TRUE(f.ok("sync_now").is_null());
}

TEST(SyncCommands, WithoutAWorkerTheyAnswerInternal) {
  CommandFixture f;
  for (const char* command : {"sync_now", "sync_status"}) EXPECT_EQ(f.error_code(command), "internal") << command;
  EXPECT_EQ(f.error_code("sync_panel", {{"open", false}}), "internal");
}

TEST(SyncCommands, StatusShowsEachStackAndWhatTheDrivesOffer) {
  SyncCommandFixture f;
  const std::string off = f.first_stack();
  f.sql("INSERT INTO stacks (id, name, sort, sync, created_at, modified_at) VALUES ('S2', 'Synced', 5, 'onedrive', "
        "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
  auto status = f.ok("sync_status");
  ASSERT_EQ(status["stacks"].size(), 2u);
  EXPECT_EQ(status["stacks"][0]["stackId"], off);
  EXPECT_TRUE(status["stacks"][0]["drive"].is_null());
  EXPECT_TRUE(status["stacks"][0]["state"].is_null());
  EXPECT_EQ(status["stacks"][1]["drive"], "onedrive");
  EXPECT_EQ(status["stacks"][1]["state"], "syncing");  // never pulled, no state yet
  ASSERT_EQ(status["onDrive"].size(), 2u);
  EXPECT_EQ(status["onDrive"][0]["drive"], "drive");
  EXPECT_TRUE(status["onDrive"][0]["looking"]);
  EXPECT_FALSE(status["running"]);

  auto& s = f.worker->shared->status;
  // An entry naming the other drive gives no state; the drive's account state does.
  (void)status_set_stack_state(s, "S2", Drive::drive, SyncState::failed);
  (void)status_set_account_state(s, Drive::onedrive, SyncState::sign_in);
  EXPECT_EQ(f.ok("sync_status")["stacks"][1]["state"], "signIn");
  (void)status_set_stack_state(s, "S2", Drive::onedrive, SyncState::waiting);
  EXPECT_EQ(f.ok("sync_status")["stacks"][1]["state"], "waiting");

  DriveStackRecord mine;
  mine.id = "S2";
  DriveStackRecord other;
  other.id = "S3";
  other.name.value = "Recipes";
  other.notes = 4;
  other.devices = {{"d1", "Laptop", true}, {"d2", "Laptop", true}};
  ASSERT_TRUE(status_set_listing(s, Drive::drive, 0, {mine, other}));
  auto drive = f.ok("sync_status")["onDrive"][0];
  EXPECT_FALSE(drive["looking"]);
  ASSERT_EQ(drive["stacks"].size(), 1u);
  EXPECT_EQ(drive["stacks"][0]["stackId"], "S3");
  EXPECT_EQ(drive["stacks"][0]["from"], nlohmann::json::array({"Laptop"}));
  EXPECT_EQ(drive["stacks"][0]["notes"], 4);
}

}  // namespace
}  // namespace quillory::desktop
