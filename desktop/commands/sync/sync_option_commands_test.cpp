// The sync options and joining a stack a drive holds, through the headless
// shell's invoke over a real store.
#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/commands/sync/sync_commands_test_fixture.h"

namespace quillory::desktop {
namespace {

// Runs the sync option commands and sync_add by name through the shell and checks the JSON answer,
// the change events and the rows or worker status left behind. Events are cleared just before a
// step whose events are counted, so what earlier steps sent does not mix in. The join test plays
// the worker's part by writing a listing into the shared status, since sync_add looks stacks up
// there. The helper matches an area up to its colon, so a longer area name that starts with the
// same letters does not count.
bool has(const std::vector<std::string>& changes, std::string_view area) {
  return std::ranges::any_of(changes, [&](const std::string& c) { return c.starts_with(std::string(area) + ":"); });
}

TEST(SyncOptionCommands, OptionsReadAndChangeWithTheirEventsAndWakeUps) {
  SyncCommandFixture f;
  EXPECT_EQ(f.ok("sync_options"), nlohmann::json::parse(R"({"vault":false,"attachments":true})"));
  f.add_stack("S2", "drive");
  f.sql("INSERT INTO sync_stack (stack_id, provider, blobs_listed_at) VALUES ('S2', 'drive', 'listed')");

  // The value in force: nothing stored, but the event, the wake-up and the answer still come.
  f.shell->clear_events();
  // The setup above may already have woken the worker, so the checks compare with this count and
  // not with zero.
  int wakes = f.wakes;
  EXPECT_EQ(f.ok("sync_set_attachments", {{"on", true}})["attachments"], true);
  EXPECT_EQ(f.changes().size(), 1u);
  EXPECT_TRUE(has(f.changes(), "sync"));
  EXPECT_EQ(f.wakes, wakes + 1);
  // Turning on what is already on keeps the mark in blobs_listed_at; the same holds for turning it
  // off further down.
  EXPECT_EQ(f.value("SELECT blobs_listed_at FROM sync_stack"), SqlValue("listed"));

  EXPECT_EQ(f.ok("sync_set_attachments", {{"on", false}}),
            nlohmann::json::parse(R"({"vault":false,"attachments":false})"));
  EXPECT_EQ(f.value("SELECT blobs_listed_at FROM sync_stack"), SqlValue("listed"));
  EXPECT_EQ(f.ok("sync_set_attachments", {{"on", true}})["attachments"], true);
  // Only the step from off to on clears the mark: on to on and on to off both left "listed" in
  // place.
  EXPECT_TRUE(f.value("SELECT blobs_listed_at FROM sync_stack").is_null());

  f.shell->clear_events();
  wakes = f.wakes;
  EXPECT_EQ(f.ok("sync_set_vault", {{"on", true}}), nlohmann::json::parse(R"({"vault":true,"attachments":true})"));
  EXPECT_TRUE(has(f.changes(), "notes"));
  EXPECT_TRUE(has(f.changes(), "sync"));
  EXPECT_EQ(f.wakes, wakes + 1) << "notes wake the worker through the accessor";
  EXPECT_EQ(f.ok("sync_options"), nlohmann::json::parse(R"({"vault":true,"attachments":true})"));

  // A missing "on" and a string in its place both fail while the argument is read, so they reject
  // the call and do not answer a command error.
  for (const char* command : {"sync_set_vault", "sync_set_attachments"}) {
    EXPECT_NE(f.rejection(command), "") << command;
    EXPECT_NE(f.rejection(command, {{"on", "yes"}}), "") << command;
  }
}

TEST(SyncOptionCommands, AddJoinsOnlyAStackTheWorkerListed) {
  SyncCommandFixture f;
  constexpr const char* kId = "01J0000000000000000000RCP1";
  const nlohmann::json args{{"drive", "drive"}, {"stackId", kId}};
  // Before the worker has listed the drive, even a stack that is there is not found.
  EXPECT_EQ(f.error_code("sync_add", args), "not_found");

  auto& status = f.worker->shared->status;
  DriveStackRecord recipes;
  recipes.id = kId;
  recipes.name.value = "  Recipes ";
  recipes.color.value = PaperColor::green;
  recipes.devices = {{"01J00000000000000000000DV1", "Laptop", true}};
  DriveStackRecord nameless;
  nameless.id = "01J0000000000000000000NON1";
  // A name of nothing but spaces can be listed, but adding that stack is refused with
  // invalid_input.
  nameless.name.value = "   ";
  // The offline state set after this listing is what the new stack must report once it is added,
  // as checked below.
  ASSERT_TRUE(status_set_listing(status, Drive::drive, 0, {recipes, nameless}));
  (void)status_set_account_state(status, Drive::drive, SyncState::offline);

  std::string lower = kId;
  // Ids are matched letter for letter: the same id in lower case finds no entry, and neither does
  // the right id under the other drive.
  std::ranges::transform(lower, lower.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
  EXPECT_EQ(f.error_code("sync_add", {{"drive", "drive"}, {"stackId", lower}}), "not_found");
  EXPECT_EQ(f.error_code("sync_add", {{"drive", "onedrive"}, {"stackId", kId}}), "not_found");
  EXPECT_EQ(f.error_code("sync_add", {{"drive", "drive"}, {"stackId", nameless.id}}), "invalid_input");

  f.shell->clear_events();
  auto stack = f.ok("sync_add", args);
  EXPECT_EQ(stack["id"], kId);
  // The listed name "  Recipes " loses its outer spaces on the way into the store.
  EXPECT_EQ(stack["name"], "Recipes");
  EXPECT_EQ(stack["color"], "green");
  EXPECT_EQ(stack["sync"], "drive");
  // The stacks event comes from the store write, and the sync event is sent after the stack's
  // drive has been noted in the worker status.
  const auto changes = f.changes();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_TRUE(changes[0].starts_with("stacks:"));
  EXPECT_TRUE(changes[1].starts_with("sync:"));
  EXPECT_EQ(status_stack_state_get(status, kId, Drive::drive), SyncState::offline) << "the drive's account state";
  auto row = f.ok("sync_status")["stacks"].back();
  EXPECT_EQ(row["stackId"], kId);
  EXPECT_EQ(row["addedFrom"], "Laptop");

  f.shell->clear_events();
  // The entry is still listed after the first add, so the refusal comes from the store and not
  // from the lookup; a failed write sends no event.
  EXPECT_EQ(f.error_code("sync_add", args), "stack_already_here");
  EXPECT_TRUE(f.changes().empty());

  EXPECT_NE(f.rejection("sync_add", {{"drive", "dropbox"}, {"stackId", kId}}), "");
  EXPECT_NE(f.rejection("sync_add", {{"drive", "drive"}}), "");
}

TEST(SyncOptionCommands, TheCommandsThatNeedTheWorkerAnswerInternalWithoutIt) {
  CommandFixture f;
  // The arguments here are well formed, so "internal" can come only from the worker that this
  // fixture does not register.
  EXPECT_EQ(f.error_code("sync_add", {{"drive", "drive"}, {"stackId", "x"}}), "internal");
  EXPECT_EQ(f.error_code("sync_waiting"), "internal");
  EXPECT_EQ(f.error_code("sync_answer_deletes", {{"stackId", "x"}, {"keep", true}, {"asked", 1}}), "internal");
  EXPECT_EQ(f.error_code("sync_answer_held", {{"noteId", "x"}, {"answer", "discard"}}), "internal");
  EXPECT_EQ(f.ok("sync_options")["attachments"], true) << "the options need no worker";
}

}  // namespace
}  // namespace quillory::desktop
