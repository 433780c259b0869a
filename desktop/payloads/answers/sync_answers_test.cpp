// Sync answers: exact texts and key orders; absent values stay as null keys;
// account states lead with `state`.
#include "desktop/payloads/answers/sync_answers.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/payloads/answers/answer_test_support.h"

namespace quillory {
namespace {

using answer_test::at;
using answer_test::expect_cases;

// The answers run from the whole status down to single accounts, and the expected strings are
// whole texts, so key order and null keys count as much as values.
TEST(SyncAnswers, StatusWaitingHeldOptionsAndAccounts) {
  // Stands for a stack without a drive. Its five empty optionals are expected as null, its
  // conflicts as 0.
  StackSyncRow unsynced{.stack_id = "01S", .name = "Work", .color = std::nullopt, .drive = std::nullopt,
                        .state = std::nullopt, .last_synced = std::nullopt, .notes = 3, .conflicts = 0,
                        .added_from = std::nullopt};
  // Fills in what the row above leaves empty, so both sides of each optional are covered; sign_in
  // must appear as `signIn`.
  StackSyncRow synced{.stack_id = "01T", .name = "Home", .color = PaperColor::blue, .drive = Drive::onedrive,
                      .state = SyncState::sign_in, .last_synced = at("2024-03-01T10:20:30.456Z"), .notes = 1,
                      .conflicts = 2, .added_from = "Laptop"};
  // A listing that is still looking and already has a failure, next to a stack it did find; the
  // three are independent members and are written side by side, too_new as `tooNew`.
  DriveListing listing{Drive::drive, true, {DriveStack{"01U", "Shared", std::nullopt, {"Laptop", "Desk"}, 9}},
                       SyncState::too_new};

  // Records without member names here are filled by position: the waiting row of 01T ends in 0, 2,
  // true, false, which reads held 0, asked 2, answered, not pending. Its devices list has two
  // entries, the second without a name, and must keep both as "Laptop" and null. Of the account
  // states only `connected` carries a second key, `account`.
  expect_cases({
      {"status", json_to_string(SyncStatus{true, {unsynced, synced}, {listing}, false}),
       R"({"running":true,"stacks":[)"
       R"({"stackId":"01S","name":"Work","color":null,"drive":null,"state":null,"lastSynced":null,"notes":3,)"
       R"("conflicts":0,"addedFrom":null},)"
       R"({"stackId":"01T","name":"Home","color":"blue","drive":"onedrive","state":"signIn",)"
       R"("lastSynced":"2024-03-01T10:20:30.456Z","notes":1,"conflicts":2,"addedFrom":"Laptop"}],)"
       R"("onDrive":[{"drive":"drive","looking":true,"stacks":[{"stackId":"01U","name":"Shared","color":null,)"
       R"("from":["Laptop","Desk"],"notes":9}],"failed":"tooNew"}],"recycled":false})"},
      {"waiting stacks: with and without deletions, a device without a name",
       json_to_string(std::vector<WaitingRow>{
           WaitingRow{"01S", std::nullopt, 1, 0, false, true},
           WaitingRow{"01T", HeldDeletes{4, {std::string("Laptop"), std::nullopt}}, 0, 2, true, false}}),
       R"([{"stackId":"01S","deletes":null,"held":1,"asked":0,"answered":false,"pending":true},)"
       R"({"stackId":"01T","deletes":{"notes":4,"devices":["Laptop",null]},"held":0,"asked":2,"answered":true,)"
       R"("pending":false}])"},
      {"held notes", json_to_string(std::vector<HeldNoteRow>{HeldNoteRow{"01N", "01S", "Bank", std::nullopt, true}}),
       R"([{"noteId":"01N","stackId":"01S","title":"Bank","sealedBy":null,"copy":true}])"},
      {"no held notes", json_to_string(std::vector<HeldNoteRow>{}), "[]"},
      {"sync options", json_to_string(SyncOptions{true, false}), R"({"vault":true,"attachments":false})"},
      {"held answer", json_to_string(HeldAnswerResult{false, true}), R"({"backupNotRefreshed":false,"tidyLater":true})"},
      {"accounts in each state",
       json_to_string(std::vector<AccountEntry>{AccountEntry{Drive::drive, AccountNotConnected{}},
                                                AccountEntry{Drive::onedrive, AccountWaiting{}},
                                                AccountEntry{Drive::drive, AccountConnected{"ann@example.com"}}}),
       R"([{"drive":"drive","status":{"state":"notConnected"}},{"drive":"onedrive","status":{"state":"waiting"}},)"
       R"({"drive":"drive","status":{"state":"connected","account":"ann@example.com"}}])"},
  });
}

}  // namespace
}  // namespace quillory
