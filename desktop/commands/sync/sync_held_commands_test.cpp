// What waits for the user after sync, and the answers, through the headless
// shell's invoke over a real store and a worker handle whose status the test
// fills as a pass would.
#include <gtest/gtest.h>

#include "desktop/commands/sync/sync_commands_test_fixture.h"
#include "desktop/commands/vault/vault_commands_test_support.h"

namespace quillory::desktop {
namespace {

constexpr const char* kPc = "01J00000000000000000000DV1";
// The second value is the drive's index, as the command sends it.
const SyncMessage kAnsweredDrive{SyncMessageKind::answered, 0};
const SyncMessage kAnsweredOneDrive{SyncMessageKind::answered, 1};

struct HeldFixture : SyncFixtureOf<VaultCommandFixture> {
  // One stack for each drive and one that does not sync, so a test can tell which drive the worker
  // was told about, or that it was told nothing.
  HeldFixture() {
    add_stack("S2", "drive");
    add_stack("S3", "onedrive");
    add_stack("S4", "off");
  }
  std::string note_in(const std::string& stack, const std::string& html) {
    return ok("note_create", {{"stackId", stack}, {"new", new_note(html)}})["id"].get<std::string>();
  }
  // Holds `note` as a conflict copy of another note, sealed by kPc when `sealed`.
  void hold_copy(const std::string& note, bool sealed) {
    // The raw string ends just after the quote that opens the device value; kPc and the closing
    // quote and brace complete the JSON.
    const std::string stamp = std::string(R"({"hlc":"2026-01-01T00:00:00.000Z","device":")") + kPc + "\"}";
    sql("INSERT INTO sync_held (note_id, sealed, copy_of) VALUES (?1, ?2, 'the-original')",
        {note, sealed ? SqlValue(stamp) : SqlValue()});
  }
  bool held(const std::string& note) {
    return *value("SELECT count(*) FROM sync_held WHERE note_id = ?1", {note}).as_int() > 0;
  }
};

TEST(SyncHeldCommands, WaitingRowsAndDeletionAnswers) {
  HeldFixture f;
  auto& status = f.worker->shared->status;
  EXPECT_EQ(f.ok("sync_waiting"), nlohmann::json::array());

  // Two notes, one named device and one without a name. The note ids are given out of order, n2
  // before n1, so the sorted answer further down shows that the order given here is not kept.
  const DeletesQuestion question{2, {std::string("Laptop"), std::nullopt}, {"n2", "n1"}};
  ASSERT_TRUE(status_record_stack_pass(status, "S3", Drive::onedrive, std::nullopt, false, question, 0));
  // Recorded second on purpose: the row below expects S2 with asked 2, although this pass left no
  // question and only 3 held edits.
  ASSERT_TRUE(status_record_stack_pass(status, "S2", Drive::drive, std::nullopt, false, std::nullopt, 3));
  ASSERT_TRUE(status_record_stack_pass(status, "S4", Drive::drive, std::nullopt, false, question, 0));

  auto rows = f.ok("sync_waiting");
  ASSERT_EQ(rows.size(), 2u) << "the stack that no longer syncs is left out: " << rows;
  // S2 comes first although S3 was recorded before it, so the rows do not follow the order of
  // recording.
  EXPECT_EQ(rows[0], nlohmann::json::parse(
                         R"({"stackId":"S2","deletes":null,"held":3,"asked":2,"answered":false,"pending":false})"));
  EXPECT_EQ(rows[1]["stackId"], "S3");
  EXPECT_EQ(rows[1]["deletes"], nlohmann::json::parse(R"({"notes":2,"devices":["Laptop",null]})"));
  const std::uint32_t asked = rows[1]["asked"];

  struct Refused {
    const char* why;
    nlohmann::json args;
  };
  // Each case fails for its own reason. S2 is sent the number its record really has, so only the
  // absent question can refuse it, and the unknown stack is sent a number that is valid for S3.
  const Refused refused[] = {
      {"a stale question number", {{"stackId", "S3"}, {"keep", true}, {"asked", asked + 7}}},
      {"a record with no question", {{"stackId", "S2"}, {"keep", true}, {"asked", 2}}},
      {"a stack that does not sync", {{"stackId", "S4"}, {"keep", true}, {"asked", 3}}},
      {"an unknown stack", {{"stackId", "nope"}, {"keep", true}, {"asked", asked}}},
  };
  // Drops the earlier events, so that the empty list below speaks for the refusals alone.
  f.shell->clear_events();
  for (const auto& r : refused) EXPECT_EQ(f.error_code("sync_answer_deletes", r.args), "not_found") << r.why;
  EXPECT_TRUE(f.changes().empty());
  EXPECT_EQ(f.sent(), std::nullopt);
  // -1 does not fit the unsigned argument, so the call is turned away while its arguments are read
  // and has no not_found code.
  EXPECT_NE(f.rejection("sync_answer_deletes", {{"stackId", "S3"}, {"keep", true}, {"asked", -1}}), "");

  EXPECT_TRUE(f.ok("sync_answer_deletes", {{"stackId", "S3"}, {"keep", true}, {"asked", asked}}).is_null());
  EXPECT_EQ(f.changes().size(), 1u);
  EXPECT_EQ(f.sent(), kAnsweredOneDrive);
  // An answered question leaves `deletes`, but the row stays, marked answered and pending, until a
  // pass takes the answer up.
  auto s3 = f.ok("sync_waiting")[1];
  EXPECT_TRUE(s3["deletes"].is_null());
  EXPECT_EQ(s3["answered"], true);
  EXPECT_EQ(s3["pending"], true);

  // Answered again the other way: every note of the question is in the delete list only.
  EXPECT_TRUE(f.ok("sync_answer_deletes", {{"stackId", "S3"}, {"keep", false}, {"asked", asked}}).is_null());
  // The same question number is still accepted after the first answer. The second answer replaces
  // the first: the keep list is empty again and both notes are in the delete list.
  EXPECT_EQ(status_stack_record_get(status, "S3"), (DeletionAnswer{{}, {"n1", "n2"}}));

  // The user moved the stack to the other drive: its record no longer counts.
  f.sql("UPDATE stacks SET sync = 'drive' WHERE id = 'S3'");
  // The record still names OneDrive while the stack now names the other drive, so even the right
  // question number finds nothing.
  EXPECT_EQ(f.error_code("sync_answer_deletes", {{"stackId", "S3"}, {"keep", true}, {"asked", asked}}), "not_found");
  EXPECT_EQ(f.ok("sync_waiting").size(), 1u);
}

TEST(SyncHeldCommands, HeldNotesListAndAnswers) {
  HeldFixture f;
  const std::string a = f.note_in("S2", "<p>Shopping list</p>");
  const std::string b = f.note_in(f.first_stack(), "<p>Plain one</p>");
  f.hold_copy(a, true);
  f.hold_copy(b, false);

  auto list = f.ok("sync_held");
  ASSERT_EQ(list.size(), 2u);
  // Note ids are generated, so either note may sort first; the row for `a` is therefore picked by
  // id, not by position.
  EXPECT_EQ(list[0]["noteId"], std::min(a, b)) << "in note id order";
  const auto& row_a = list[0]["noteId"] == a ? list[0] : list[1];
  EXPECT_EQ(row_a, (nlohmann::json{{"noteId", a}, {"stackId", "S2"}, {"title", "Shopping list"},
                                   {"sealedBy", std::string(kPc).substr(20)}, {"copy", true}}));

  EXPECT_EQ(f.error_code("sync_answer_held", {{"noteId", "nope"}, {"answer", "discard"}}), "not_found");
  // Without a vault the command stops while getting a session, before the answer is applied, which
  // is why the note is still held afterwards.
  EXPECT_EQ(f.error_code("sync_answer_held", {{"noteId", a}, {"answer", "sealHere"}}), "vault_not_set_up");
  // "keep" is not one of the answers, so reading the argument fails and the command's body does
  // not run.
  EXPECT_NE(f.rejection("sync_answer_held", {{"noteId", a}, {"answer", "keep"}}), "");
  EXPECT_TRUE(f.held(a));

  f.shell->clear_events();
  // Earlier commands have already raised the counter, so only the difference is compared.
  const int wakes = f.wakes;
  EXPECT_EQ(f.ok("sync_answer_held", {{"noteId", a}, {"answer", "keepPlain"}}),
            nlohmann::json::parse(R"({"backupNotRefreshed":false,"tidyLater":false})"));
  EXPECT_FALSE(f.held(a));
  std::vector<std::string> areas;
  // Keeps the area name in front of the first colon; an entry without a colon is kept whole.
  for (const auto& c : f.changes()) areas.push_back(c.substr(0, c.find(':')));
  EXPECT_EQ(areas, (std::vector<std::string>{"notes", "tags", "vault", "backups", "sync"}));
  // Five areas changed in one write, yet the wake count rises by one.
  EXPECT_EQ(f.wakes, wakes + 1);
  EXPECT_EQ(f.sent(), kAnsweredDrive);

  // A note whose stack does not sync: the answer stands, the worker is not told.
  EXPECT_EQ(f.ok("sync_answer_held", {{"noteId", b}, {"answer", "discard"}})["tidyLater"], false);
  // `b` is held as a copy, so discarding removes the note itself and not just its row in
  // sync_held.
  EXPECT_EQ(*f.value("SELECT count(*) FROM notes WHERE id = ?1", {b}).as_int(), 0) << "a discarded copy goes";
  EXPECT_EQ(f.sent(), std::nullopt);
}

TEST(SyncHeldCommands, SealHereNeedsTheVaultUnlocked) {
  HeldFixture f;
  const std::string c = f.note_in("S3", "<p>Keep me sealed</p>");
  f.hold_copy(c, true);
  f.set_up_vault();
  // The vault exists but no session is open, so the error differs from the one given when none was
  // set up. The hold stays and the worker hears nothing.
  EXPECT_EQ(f.error_code("sync_answer_held", {{"noteId", c}, {"answer", "sealHere"}}), "vault_locked");
  EXPECT_TRUE(f.held(c));
  EXPECT_EQ(f.sent(), std::nullopt);

  // With a session installed the same call goes through, and the note ends as one vault entry.
  f.install_session(std::chrono::milliseconds(0), 15);
  EXPECT_EQ(f.ok("sync_answer_held", {{"noteId", c}, {"answer", "sealHere"}})["backupNotRefreshed"], false);
  EXPECT_FALSE(f.held(c));
  EXPECT_EQ(*f.value("SELECT count(*) FROM vault_entries WHERE note_id = ?1", {c}).as_int(), 1);
  EXPECT_EQ(f.sent(), kAnsweredOneDrive);
}

}  // namespace
}  // namespace quillory::desktop
