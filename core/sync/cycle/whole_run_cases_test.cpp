// Whole runs of several PCs for the cases a user meets once: two PCs starting
// on an empty drive, a store copied to another PC, and many notes deleted on
// one PC at once.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/store/change_log/change_log.h"
#include "core/store/clock.h"
#include "core/store/store_open.h"
#include "core/sync/restore/sync_restore.h"
#include "core/sync/status/sync_status.h"
#include "core/sync/sync_vault_setting.h"
#include "core/sync/cycle/sync_convergence_fixture.h"

namespace quillory::sync_run_test {
namespace {

namespace fs = std::filesystem;

class WholeRunCasesTest : public SyncConvergenceTest {
 protected:
  std::int64_t notes_in_stack(Pc& pc) { return count(pc, "SELECT count(*) FROM notes WHERE stack_id = ?1", {kStack}); }
};

TEST_F(WholeRunCasesTest, TwoPcsStartingOnAnEmptyDriveEndWithEachOthersNotes) {
  Pc& a = add_two_stack_pc();
  Pc& b = add_two_stack_pc();
  create_marked(a, kStack);
  create_marked(a, kSecondStack);
  create_marked(b, kStack);
  ASSERT_TRUE(drive_files().empty());

  // B's first run meets A's fresh folder, A's second run meets B's.
  run_both(a);
  run_both(b);
  run_both(a);
  EXPECT_EQ(picture_of(a), picture_of(b));
  EXPECT_EQ(notes_in_stack(a), 2);
  for (Pc* pc : {&a, &b}) EXPECT_EQ(lost_markers(*pc), std::vector<std::string>{});
}

TEST_F(WholeRunCasesTest, StoreCopiedToAnotherPcStopsTheCopyBeforeItWritesAndKeepsItsNotes) {
  Pc& a = add_pc();
  note(a, "<p>one</p>");
  run_ok(a);

  // The copy: the same store file, so the same device id, on a PC of its own.
  TempDir elsewhere;
  const fs::path copy_db = elsewhere.path() / "quillory.db";
  exec(a, "VACUUM INTO ?1", {copy_db.string()});
  auto copy = store_open(copy_db);
  ASSERT_TRUE(copy) << copy.error().display();
  ASSERT_EQ(copy->device_id(), a.device());
  testing::FolderDrive copy_drive(drive_root());

  note(a, "<p>two on the original</p>");
  EXPECT_EQ(run_ok(a).stop_reason, std::nullopt);
  NewNote fresh;
  fresh.html = "<p>three on the copy</p>";
  ASSERT_TRUE(note_create_accessor(*copy, kStack, fresh));
  const auto files_before = drive_files();

  auto r = sync_stack_run(*copy, copy_drive, kStack, StackSync::drive, base_now(), std::nullopt);
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->stop_reason, DriveError::copied_store());
  EXPECT_EQ(drive_files(), files_before);
  auto kept = store_read(*copy, [](Connection& c) {
    return core_result(query_row(c, "SELECT count(*) FROM notes WHERE stack_id = ?1", {kStack}, rows::i64_0));
  });
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, 2);

  // The original carries on untroubled.
  note(a, "<p>four on the original</p>");
  EXPECT_EQ(run_ok(a).stop_reason, std::nullopt);
}

TEST_F(WholeRunCasesTest, StoreRestoredFromAnOlderBackupCatchesUpAndLosesNothing) {
  Pc& a = add_pc();
  Pc& b = add_pc();
  const Note kept = note(a, "<p>kept</p>");
  const Note edited = note(a, "<p>before the backup</p>");
  run_ok(a);
  run_ok(b);

  // The backup, then life goes on on both PCs.
  const fs::path backup = a.ts.root() / "backup.db";
  exec(a, "VACUUM INTO ?1", {backup.string()});
  NotePatch patch;
  patch.html = "<p>after the backup</p>";
  ASSERT_TRUE(note_update_accessor(a.store(), edited.id, patch));
  const Note later_on_a = note(a, "<p>made after the backup</p>");
  run_ok(a);
  const Note from_b = note(b, "<p>from B</p>");
  run_ok(b);

  // The restore, as the backup service does it: snapshot, strip, replace, write back.
  auto snapshot = sync_pending_summary_read(a.store(), a.device());
  ASSERT_TRUE(snapshot) << snapshot.error().display();
  const fs::path db = a.ts.database_path();
  a.ts.close();
  ASSERT_TRUE(sync_forget_on_restore(backup));
  fs::copy_file(backup, db, fs::copy_options::overwrite_existing);
  fs::remove(db.string() + "-wal");
  fs::remove(db.string() + "-shm");
  auto reopened = store_open(db);
  ASSERT_TRUE(reopened) << reopened.error().display();
  Store& restored = *reopened;
  ASSERT_TRUE(sync_reset_after_restore(restored, *snapshot));
  testing::FolderDrive drive(drive_root());

  auto body = [&](const std::string& id) {
    auto r = store_read(restored, [&](Connection& c) {
      return absent_if_no_row(query_row(c, "SELECT html FROM bodies WHERE note_id = ?1", {id}, rows::text0));
    });
    return r && *r ? **r : std::string("<none>");
  };
  ASSERT_EQ(body(edited.id), "<p>before the backup</p>");
  ASSERT_EQ(body(later_on_a.id), "<none>");
  for (int i = 0; i < 3; ++i) {
    auto r = sync_stack_run(restored, drive, kStack, StackSync::drive, base_now(), std::nullopt);
    ASSERT_TRUE(r && *r) << (r ? "no report" : r.error().display());
    EXPECT_EQ((*r)->stop_reason, std::nullopt);
  }
  EXPECT_EQ(body(kept.id), "<p>kept</p>");
  EXPECT_EQ(body(edited.id), "<p>after the backup</p>");
  EXPECT_EQ(body(later_on_a.id), "<p>made after the backup</p>");
  EXPECT_EQ(body(from_b.id), "<p>from B</p>");
  auto in_stack = store_read(restored, [](Connection& c) {
    return core_result(query_row(c, "SELECT count(*) FROM notes WHERE stack_id = ?1", {kStack}, rows::i64_0));
  });
  ASSERT_TRUE(in_stack);
  EXPECT_EQ(*in_stack, 4);  // no conflict copies either

  // What the restored PC wrote afterwards reaches B, and B lost nothing.
  patch.html = "<p>edited after the restore</p>";
  ASSERT_TRUE(note_update_accessor(restored, kept.id, patch));
  auto after = sync_stack_run(restored, drive, kStack, StackSync::drive, base_now(), std::nullopt);
  ASSERT_TRUE(after && *after);
  EXPECT_EQ((*after)->stop_reason, std::nullopt);
  run_ok(b);
  EXPECT_EQ(notes_in_stack(b), 4);
  EXPECT_EQ(texts(b, "SELECT html FROM bodies WHERE note_id = ?1", {kept.id}),
            std::vector<std::string>{"<p>edited after the restore</p>"});
  EXPECT_EQ(texts(b, "SELECT html FROM bodies WHERE note_id = ?1", {edited.id}),
            std::vector<std::string>{"<p>after the backup</p>"});
}

class MassDeletionTest : public WholeRunCasesTest {
 protected:
  // A deletes `deleted` of the stack's ten notes for good; B's run after it.
  SyncRunReport delete_on_a_then_run_b(int deleted) {
    exec(a_, "DELETE FROM notes");
    exec(b_, "DELETE FROM notes");
    std::vector<std::string> ids;
    for (int i = 0; i < 10; ++i) ids.push_back(note(a_, "<p>note " + std::to_string(i) + "</p>").id);
    run_ok(a_);
    run_ok(b_);
    EXPECT_EQ(notes_in_stack(b_), 10);

    gone_.assign(ids.begin(), ids.begin() + deleted);
    EXPECT_TRUE(note_trash_accessor(a_.store(), gone_));
    EXPECT_TRUE(store_trash_empty(a_.store(), 0));
    EXPECT_EQ(notes_in_stack(a_), 10 - deleted);
    run_ok(a_);
    return run_ok(b_);
  }

  Pc& a_ = add_pc();
  Pc& b_ = add_pc();
  std::vector<std::string> gone_;
};

TEST_F(MassDeletionTest, TwoOfTenGoWithoutAsking) {
  EXPECT_FALSE(delete_on_a_then_run_b(2).kept_pull_record);
  EXPECT_EQ(notes_in_stack(b_), 8);
}

TEST_F(MassDeletionTest, ThreeOfTenWaitForTheUsersAnswer) {
  SyncRunReport report = delete_on_a_then_run_b(3);
  ASSERT_TRUE(report.kept_pull_record);
  EXPECT_EQ(report.kept_pull_record->notes, gone_);
  EXPECT_EQ(notes_in_stack(b_), 10);
  // Run again without an answer, it still waits.
  EXPECT_TRUE(run_ok(b_).kept_pull_record);
  EXPECT_EQ(notes_in_stack(b_), 10);

  // The user lets one go and keeps the rest.
  const DeletionAnswer answer{.keep = {gone_[1], gone_[2]}, .release = {gone_[0]}};
  auto answered = run_pc(b_, base_now(), answer);
  ASSERT_TRUE(answered && *answered);
  EXPECT_FALSE((*answered)->kept_pull_record);
  EXPECT_EQ(count(b_, "SELECT count(*) FROM notes WHERE id = ?1", {gone_[0]}), 0);
  EXPECT_EQ(count(b_, "SELECT count(*) FROM notes WHERE id IN (?1, ?2)", {gone_[1], gone_[2]}), 2);
}

// PC A seals a note while both PCs sync sealed notes; B holds A's sealed
// copy. B then stops syncing sealed notes: A's note stays A's to send, so B
// withdraws nothing and A keeps its sealed note.
TEST_F(WholeRunCasesTest, TurningSealedSyncOffOnOnePcLeavesAnotherPcsSealedNoteAlone) {
  Pc& a = add_pc();
  Pc& b = add_pc();
  for (Pc* pc : {&a, &b}) {
    exec(*pc, "INSERT INTO settings (key, json) VALUES ('sync_vault', 'true') "
              "ON CONFLICT(key) DO UPDATE SET json = excluded.json");
  }
  const Note n = note(a, "<p>secret</p>");
  // Sealed as the Vault leaves a note: an entry beside it, and a body change of A's.
  ASSERT_TRUE(store_write(a.store(), [&](Connection& c) -> Status {
    QUILLORY_TRY(core_result(execute(
        c,
        "INSERT INTO vault_entries (note_id, label, nonce, ciphertext, vaulted_at, key_id, label_nonce, label_ct) "
        "VALUES (?1, 'Sealed', zeroblob(12), zeroblob(32), '2026-01-01T00:00:00.000Z', 'k1', zeroblob(12), "
        "zeroblob(32))",
        {n.id})));
    QUILLORY_TRY_ASSIGN(auto stamp, clock_tick(c));
    return change_log_record_note(c, a.device(), n.id, change_fields::body, stamp, NoteStamping::modified_only);
  }));
  const auto sealed_at = [&](Pc& pc) {
    return count(pc, "SELECT count(*) FROM vault_entries WHERE note_id = ?1", {n.id});
  };
  run_ok(a);
  run_ok(b);
  ASSERT_EQ(sealed_at(b), 1) << "B never got A's sealed note";

  auto off = sync_set_vault_setting(b.store(), false);
  ASSERT_TRUE(off) << off.error().display();
  for (int round = 0; round < 2; ++round) {
    run_ok(b);
    run_ok(a);
  }
  EXPECT_EQ(sealed_at(a), 1) << "A lost its sealed note";
  EXPECT_EQ(count(a, "SELECT count(*) FROM notes WHERE id = ?1", {n.id}), 1);
  EXPECT_EQ(sealed_at(b), 1);
}

}  // namespace
}  // namespace quillory::sync_run_test
