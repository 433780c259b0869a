// The recovery checks of a stack whose sync bookkeeping cannot be trusted.
#include "core/sync/cycle/rejoin_checks.h"

#include <gtest/gtest.h>

#include "core/sync/cycle/local_note.h"
#include "core/sync/cycle/sync_write_test_fixture.h"
#include "core/sync/sync_note_base.h"
#include "core/sync/sync_note_files.h"

namespace quillory::sync_write_test {
namespace {

class RecoveryChecksTest : public SyncWriteTest {
 protected:
  // A note of stack B synced as it is now: its current version is its base,
  // written by `author`, with no change left to push.
  Note synced(const std::string& html, const std::string& author = kOther) {
    const Note n = create(html, kStackB);
    auto done = in_write([&](Connection& c) -> Status {
      auto local = sync_local_note_read(c, device(), n.id, SealedBodies::withdraw);
      if (!local) return fail(std::move(local.error()));
      NoteFile base = *local->file;
      base.author = author;
      QUILLORY_TRY(sync_note_base_save(c, kStackB, base));
      return quillory::exec(c, "DELETE FROM change_log WHERE note_id = ?1", {n.id});
    });
    EXPECT_TRUE(done) << done.error().display();
    return n;
  }

  void set_base(const NoteFile& base) {
    auto done = in_write([&](Connection& c) { return sync_note_base_save(c, kStackB, base); });
    ASSERT_TRUE(done) << done.error().display();
  }

  std::set<std::string> recover(RecoveryMode mode, const RecoveryDriveListing& listing) {
    auto r = sync_recovery_checks(store(), mode, device(), kStackB, listing);
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : std::set<std::string>{};
  }

  bool exists(const std::string& id) { return count("SELECT count(*) FROM notes WHERE id = ?1", {id}) == 1; }
  std::int64_t marks(const std::string& id, int fields) {
    return count("SELECT count(*) FROM change_log WHERE note_id = ?1 AND stack_id = ?2 AND fields = ?3",
                 {id, kStackB, fields});
  }

  const RecoveryDriveListing other_present{{kOther}, {}};
};

TEST_F(RecoveryChecksTest, RejoinPushesWhatChangedAndRemovesWhatTheDriveLost) {
  const Note recoloured = synced("<p>colour</p>");
  exec("UPDATE notes SET color = 'teal' WHERE id = ?1", {recoloured.id});
  const Note gone = synced("<p>gone from the drive</p>");
  const Note orphan = synced("<p>author left</p>", "01HZZZZZZZZZZZZZZZZZZZZ0ZZ");
  const Note fresh = create("<p>never synced</p>", kStackB);
  exec("DELETE FROM change_log WHERE note_id = ?1", {fresh.id});
  const Note listed = synced("<p>still on the drive</p>");
  RecoveryDriveListing listing = other_present;
  listing.notes.insert(listed.id);

  EXPECT_TRUE(recover(RecoveryMode::rejoin, listing).empty());
  EXPECT_EQ(marks(recoloured.id, 8), 1);
  EXPECT_FALSE(exists(gone.id));
  EXPECT_TRUE(changes(gone.id).empty());
  EXPECT_EQ(marks(orphan.id, 0), 1);
  EXPECT_EQ(marks(fresh.id, 511), 1);
  EXPECT_TRUE(changes(listed.id).empty());

  // A second run adds no second mark.
  (void)recover(RecoveryMode::rejoin, listing);
  EXPECT_EQ(marks(orphan.id, 0), 1);
}

TEST_F(RecoveryChecksTest, CatchUpNamesTheNotesToTakeInAndMendsTheRest) {
  // Lost by the backup, but its file is on the drive and its base lives here.
  NoteFile lost = bare_version("01HZZZZZZZZZZZZZZZZZZZZ1ST");
  lost.stack.value = kStackB;
  set_base(lost);
  NoteFile withdrawn = bare_version("01HZZZZZZZZZZZZZZZZZZZWDRN");
  withdrawn.stack.value = kStackB;
  withdrawn.body.value = BodyWithdrawn{};
  set_base(withdrawn);
  // Restored into B, synced last in A.
  const Note moved = synced("<p>was in A</p>", "01HZZZZZZZZZZZZZZZZZZZZ0ZZ");
  auto base = store_read(store(), [&](Connection& c) { return sync_note_base_read(c, moved.id); });
  NoteFile in_a = **base;
  in_a.stack.value = kStackA;
  set_base(in_a);
  // Deleted since the backup was taken.
  const Note deleted = synced("<p>deleted</p>");
  base = store_read(store(), [&](Connection& c) { return sync_note_base_read(c, deleted.id); });
  NoteFile tomb = **base;
  tomb.lifecycle.value.tombstone = true;
  set_base(tomb);
  const Note fresh = create("<p>never synced</p>", kStackB);
  exec("DELETE FROM change_log WHERE note_id = ?1", {fresh.id});

  RecoveryDriveListing listing = other_present;
  listing.notes = {lost.id, withdrawn.id};
  const auto take_in = recover(RecoveryMode::catch_up, listing);
  EXPECT_EQ(take_in, std::set<std::string>{lost.id});
  EXPECT_EQ(text("SELECT stack_id FROM notes WHERE id = ?1", {moved.id}), kStackA);
  EXPECT_EQ(count("SELECT manual_rank FROM notes WHERE id = ?1", {moved.id}), 0);
  EXPECT_TRUE(changes(moved.id).empty());
  EXPECT_FALSE(exists(deleted.id));
  EXPECT_EQ(marks(fresh.id, 511), 1);
}

// Notes the author's device removed from the drive go however many of the
// stack they are: written again, they would come back on every PC.
TEST_F(RecoveryChecksTest, EveryNoteTheDriveLostGoesHoweverManyOfTheStack) {
  for (const RecoveryMode mode : {RecoveryMode::rejoin, RecoveryMode::catch_up}) {
    SCOPED_TRACE(mode == RecoveryMode::rejoin ? "rejoin" : "catch-up");
    std::vector<std::string> ids;
    for (int i = 0; i < 12; ++i) ids.push_back(synced("<p>note " + std::to_string(i) + "</p>").id);
    (void)recover(mode, other_present);
    for (const std::string& id : ids) {
      EXPECT_FALSE(exists(id));
      EXPECT_TRUE(changes(id).empty());
    }
  }
}

TEST_F(RecoveryChecksTest, AFailedBatchRollsBackWhole) {
  const Note a = synced("<p>a</p>");
  exec("UPDATE notes SET color = 'teal' WHERE id = ?1", {a.id});
  // A change-log row that does not read fails the second note's check.
  const Note b = synced("<p>b</p>");
  exec("INSERT INTO change_log (note_id, stack_id, op, fields, modified_at, device_id) "
       "VALUES (?1, ?2, 'upsert', 1, 'not a time', ?3)",
       {b.id, kStackB, device()});
  const std::vector<std::string> ids = a.id < b.id ? std::vector{a.id, b.id} : std::vector{b.id, a.id};
  auto r = store_write_sync_note_moves(store(), ids, RecoveryMode::rejoin, device(), kStackB, other_present);
  EXPECT_FALSE(r);
  EXPECT_EQ(marks(a.id, 8), 0);
}

}  // namespace
}  // namespace quillory::sync_write_test
