// The status the page reads: change reports (no event without a change),
// question numbers, the records a pass leaves, and stale listings.
#include "desktop/sync_worker/sync_worker_status.h"

#include <gtest/gtest.h>

namespace quillory::desktop {
namespace {

DeletesQuestion question(std::uint32_t notes) { return {notes, {std::string("Laptop")}}; }

TEST(SyncWorkerStatus, StackStatesReportOnlyChangesAndBelongToTheirDrive) {
  SyncWorkerStatus s;
  EXPECT_TRUE(status_set_stack_state(s, "a", Drive::drive, SyncState::syncing));
  EXPECT_FALSE(status_set_stack_state(s, "a", Drive::drive, SyncState::syncing));
  EXPECT_TRUE(status_set_stack_state(s, "a", Drive::drive, SyncState::synced));
  EXPECT_EQ(status_stack_state_get(s, "a", Drive::drive), SyncState::synced);
  EXPECT_EQ(status_stack_state_get(s, "a", Drive::onedrive), std::nullopt);
  // A joined stack shows its drive's account state, or syncing.
  (void)status_set_account_state(s, Drive::onedrive, SyncState::sign_in);
  EXPECT_TRUE(status_stack_drive_set(s, "b", Drive::onedrive));
  EXPECT_EQ(status_stack_state_get(s, "b", Drive::onedrive), SyncState::sign_in);
  EXPECT_TRUE(status_stack_drive_set(s, "b", std::nullopt));
  EXPECT_EQ(status_stack_state_get(s, "b", Drive::onedrive), std::nullopt);
}

TEST(SyncWorkerStatus, APassRecordsQuestionsAndDropsAppliedAnswers) {
  SyncWorkerStatus s;
  EXPECT_TRUE(status_record_stack_pass(s, "a", Drive::drive, std::nullopt, false, question(2), 0));
  const auto first = s.stack_records.at("a").asked;
  // The same question again gets a new number.
  EXPECT_TRUE(status_record_stack_pass(s, "a", Drive::drive, std::nullopt, false, question(2), 0));
  EXPECT_GT(s.stack_records.at("a").asked, first);
  // The user answers; a pass applies that answer and reports nothing: the record goes.
  const DeletionAnswer answer{{"n1"}, {}};
  s.stack_records.at("a").answers = answer;
  s.stack_records.at("a").answered = true;
  EXPECT_EQ(status_stack_record_get(s, "a"), answer);
  EXPECT_TRUE(status_record_stack_pass(s, "a", Drive::drive, answer, true, std::nullopt, 0));
  EXPECT_FALSE(s.stack_records.contains("a"));
  EXPECT_FALSE(status_record_stack_pass(s, "a", Drive::drive, std::nullopt, false, std::nullopt, 0));
}

TEST(SyncWorkerStatus, AnAnswerGivenDuringThePassSurvivesIt) {
  SyncWorkerStatus s;
  ASSERT_TRUE(status_record_stack_pass(s, "a", Drive::drive, std::nullopt, false, question(1), 0));
  const DeletionAnswer late{{}, {"n1"}};
  s.stack_records.at("a").answers = late;
  s.stack_records.at("a").answered = true;
  // The pass ran without answers and applied none.
  (void)status_record_stack_pass(s, "a", Drive::drive, std::nullopt, false, question(1), 0);
  EXPECT_EQ(s.stack_records.at("a").answers, late);
  EXPECT_TRUE(s.stack_records.at("a").answered);
  EXPECT_TRUE(status_retain_stacks(s, {}));
  EXPECT_FALSE(s.stack_records.contains("a"));
}

// The user answered; the next pass put its deletions off (its byte budget
// ran out, or a picture had not arrived) and asked nothing: the answers wait
// for the pass whose report says its pull took them in.
TEST(SyncWorkerStatus, AnswersWaitForAPassThatTakesThemIn) {
  SyncWorkerStatus s;
  SyncRunReport asking;
  asking.kept_pull_record = HeldDeletions{"a", {"n1", "n2"}, {{"01HV0000000000000000000001", "Laptop"}}};
  EXPECT_TRUE(status_record_stack_report(s, "a", Drive::drive, std::nullopt, asking, 0));
  EXPECT_EQ(s.stack_records.at("a").question, (DeletesQuestion{2, {std::string("Laptop")}, {"n1", "n2"}}));
  ASSERT_TRUE(status_answer_deletes(s, "a", Drive::drive, s.stack_records.at("a").asked, false));
  const auto answers = status_stack_record_get(s, "a");
  ASSERT_TRUE(answers);

  const SyncRunReport put_off;
  (void)status_record_stack_report(s, "a", Drive::drive, answers, put_off, 0);
  EXPECT_EQ(status_stack_record_get(s, "a"), answers);
  EXPECT_TRUE(s.stack_records.at("a").answered);

  SyncRunReport taken_in;
  taken_in.pull_complete = true;
  EXPECT_TRUE(status_record_stack_report(s, "a", Drive::drive, answers, taken_in, 0));
  EXPECT_FALSE(s.stack_records.contains("a"));
}

TEST(SyncWorkerStatus, AListingThatOutlivesADisconnectIsDropped) {
  SyncWorkerStatus s;
  const auto generation = status_listing_generation(s, Drive::drive);
  DriveStackRecord stack;
  stack.id = "S1";
  stack.name.value = "Recipes";
  EXPECT_TRUE(status_set_listing(s, Drive::drive, generation, {stack}));
  EXPECT_FALSE(status_set_listing(s, Drive::drive, generation, {stack}));
  EXPECT_EQ(status_drive_offer(s, Drive::drive, {}).stacks.size(), 1u);
  EXPECT_TRUE(status_drive_offer(s, Drive::drive, {"S1"}).stacks.empty());
  EXPECT_TRUE(status_forget_drive(s, Drive::drive));
  EXPECT_FALSE(status_set_listing(s, Drive::drive, generation, {stack}));
  EXPECT_FALSE(status_set_listing_state(s, Drive::drive, generation, SyncState::offline));
  EXPECT_TRUE(status_drive_offer(s, Drive::drive, {}).looking);
  // A sign-in clears a signIn listing state.
  const auto now = status_listing_generation(s, Drive::drive);
  EXPECT_TRUE(status_set_listing_state(s, Drive::drive, now, SyncState::sign_in));
  // A drive whose listing failed has still no listing: it is looked at, and says why not.
  const DriveOffer failed = status_drive_offer(s, Drive::drive, {});
  EXPECT_TRUE(failed.looking);
  EXPECT_EQ(failed.failed, SyncState::sign_in);
  EXPECT_TRUE(worker_note_sign_in(s, Drive::drive));
  EXPECT_FALSE(worker_note_sign_in(s, Drive::drive));
}

}  // namespace
}  // namespace quillory::desktop
