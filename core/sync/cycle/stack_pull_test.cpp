// Pulling other PCs' folders into a real store over a folder drive.
#include "core/sync/cycle/stack_pull.h"

#include <gtest/gtest.h>

#include "core/sync/cycle/pull_test_fixture.h"

namespace quillory::pull_test {
namespace {

using testing::DriveFault;

class StackPullTest : public PullTest {
 protected:
  OtherPc pc_b{*drive, kPcB};
  OtherPc pc_c{*drive, kPcC};

  // Notes from PC B, pulled here.
  std::vector<NoteFile> from_b(int n) {
    std::vector<NoteFile> versions;
    for (int i = 1; i <= n; ++i) {
      versions.push_back(pc_b.version(note_id(i), "<p>note " + std::to_string(i) + "</p>", i));
      pc_b.write(versions.back());
    }
    pc_b.publish();
    EXPECT_FALSE(pull_ok());
    EXPECT_EQ(count("SELECT count(*) FROM notes WHERE stack_id = ?1", {kStack}), n);
    return versions;
  }
};

TEST_F(StackPullTest, NewNotesAndEditsArriveAndAnUnchangedHeadCostsOneListing) {
  const NoteFile first = pc_b.version(note_id(1), "<p>hello</p>", 10);
  pc_b.write(first);
  pc_b.write(pc_b.version(note_id(2), "<p>second</p>", 11));
  pc_b.publish();

  EXPECT_FALSE(pull_ok());
  EXPECT_EQ(body_of(note_id(1)), "hello");
  EXPECT_EQ(body_of(note_id(2)), "second");
  EXPECT_TRUE(report.notes_and_tags_changed);
  EXPECT_EQ(report.notes_fetched, 2u);
  const Peer& peer = state.cursors.at(kPcB);
  EXPECT_EQ(peer.read, 2u);
  EXPECT_EQ(peer.seq, 2u);
  EXPECT_EQ(peer.name, "PC PCB");
  EXPECT_EQ(state.last_pull_at, now);

  NoteFile edit = pc_b.version(note_id(1), "<p>hello again</p>", 20);
  pc_b.write(edit);
  pc_b.publish();
  EXPECT_FALSE(pull_ok());
  EXPECT_EQ(body_of(note_id(1)), "hello again");
  EXPECT_EQ(report.notes_fetched, 1u);
  EXPECT_EQ(state.cursors.at(kPcB).read, 3u);

  drive->clear_calls();
  EXPECT_FALSE(pull_ok());
  EXPECT_EQ(drive->count(DriveOp::get), 0u);
  EXPECT_EQ(drive->count(DriveOp::list), 2u);  // the devices folder and PC B's folder
}

TEST_F(StackPullTest, AMissingListedFileHoldsTheReadCursorBelowItsSeq) {
  for (int i = 1; i <= 9; ++i) {
    const NoteFile v = pc_b.version(note_id(i), "<p>n</p>", i);
    if (i == 7) {
      pc_b.list(v.id, v.vv);  // listed, but the file never arrived
    } else {
      pc_b.write(v);
    }
  }
  pc_b.publish();
  EXPECT_FALSE(pull_ok());
  EXPECT_EQ(state.cursors.at(kPcB).read, 6u);
  EXPECT_EQ(state.cursors.at(kPcB).retry, std::vector<std::string>{note_id(7)});
  EXPECT_FALSE(exists(note_id(7)));

  pc_b.put(*sync_path_note_file(kStack, kPcB, note_id(7)), sync_note_file_write(pc_b.version(note_id(7), "<p>late</p>", 7)));
  EXPECT_FALSE(pull_ok());
  EXPECT_EQ(body_of(note_id(7)), "late");
  EXPECT_EQ(state.cursors.at(kPcB).read, 9u);
  EXPECT_TRUE(state.cursors.at(kPcB).retry.empty());
}

TEST_F(StackPullTest, AFewDeletionsApplyAndManyWaitForTheUser) {
  const auto versions = from_b(12);
  pc_b.write(pc_b.tombstone(versions[0], 100));
  pc_b.write(pc_b.tombstone(versions[1], 100));
  pc_b.publish();
  EXPECT_FALSE(pull_ok());  // 2 of 12 is not more than a fifth
  EXPECT_FALSE(exists(versions[0].id));
  EXPECT_FALSE(exists(versions[1].id));
  EXPECT_FALSE(report.kept_pull_record);

  // Three more of the ten left is more than a fifth.
  for (int i = 2; i < 5; ++i) pc_b.write(pc_b.tombstone(versions[static_cast<std::size_t>(i)], 200));
  pc_b.publish();
  const Peer before = state.cursors.at(kPcB);
  EXPECT_FALSE(pull_ok());
  for (int i = 2; i < 5; ++i) EXPECT_TRUE(exists(versions[static_cast<std::size_t>(i)].id));
  ASSERT_TRUE(report.kept_pull_record);
  EXPECT_EQ(report.kept_pull_record->notes, (std::vector{note_id(3), note_id(4), note_id(5)}));
  EXPECT_EQ(report.kept_pull_record->devices, (std::vector<HeldDeletions::Device>{{kPcB, "PC PCB"}}));
  EXPECT_EQ(state.cursors.at(kPcB), before);

  // The user keeps one and lets two go.
  const DeletionAnswer answer{.keep = {note_id(3)}, .release = {note_id(4), note_id(5)}};
  EXPECT_FALSE(pull_ok(answer));
  EXPECT_TRUE(report.pull_complete);
  EXPECT_FALSE(report.kept_pull_record);
  EXPECT_TRUE(exists(note_id(3)));
  EXPECT_FALSE(changes(note_id(3)).empty());  // written again, later than the deletion
  EXPECT_FALSE(exists(note_id(4)));
  EXPECT_FALSE(exists(note_id(5)));
}

TEST_F(StackPullTest, ALiveCopyThatSawTheDeletionWins) {
  const NoteFile v = pc_b.version(note_id(1), "<p>one</p>", 1);
  pc_b.write(v);
  pc_b.publish();
  EXPECT_FALSE(pull_ok());
  // C deleted it; B, having seen that, brought it back.
  NoteFile dead = pc_c.tombstone(v, 5);
  pc_c.write(dead);
  pc_c.publish();
  NoteFile revived = pc_b.version(note_id(1), "<p>back</p>", 9);
  revived.vv[kPcC] = at(5);
  pc_b.write(revived);
  pc_b.publish();
  EXPECT_FALSE(pull_ok());
  EXPECT_EQ(body_of(note_id(1)), "back");
}

TEST_F(StackPullTest, FiftyOneDeletionsInTenThousandNotesWait) {
  // The guard counts rows; the notes need no bodies for it.
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
       "INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at) SELECT "
       "'01HZZZZZZZZZZZZZZZZ' || substr('0000000' || i, -7), ?1, '2026-01-01T00:00:00.000Z', "
       "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z' FROM n",
       {kStack});
  for (int i = 1; i <= 51; ++i) pc_b.write(pc_b.tombstone(pc_b.version(note_id(i), "<p>x</p>", 1), 2));
  pc_b.publish();
  EXPECT_FALSE(pull_ok());
  ASSERT_TRUE(report.kept_pull_record);
  EXPECT_EQ(report.kept_pull_record->notes.size(), 51u);
  EXPECT_EQ(count("SELECT count(*) FROM notes"), 10000);

  // The user answered for one: fifty are not too many.
  EXPECT_FALSE(pull_ok(DeletionAnswer{.keep = {note_id(51)}, .release = {}}));
  EXPECT_FALSE(report.kept_pull_record);
  EXPECT_EQ(count("SELECT count(*) FROM notes"), 9950);
}

TEST_F(StackPullTest, TheByteBudgetPutsNotesOffToTheNextPull) {
  // Two files of 34 MB fill the budget; the third waits.
  for (int i = 1; i <= 2; ++i) {
    const NoteFile big = pc_b.version(note_id(i), "<p>big</p>", i);
    pc_b.write_bytes(big.id, sync_note_file_write(big) + std::string(34'000'000, ' '), big.vv);
  }
  pc_b.write(pc_b.version(note_id(3), "<p>small</p>", 3));
  pc_b.publish();
  EXPECT_FALSE(pull_ok());
  EXPECT_TRUE(report.more_to_fetch);
  EXPECT_TRUE(exists(note_id(2)));
  EXPECT_FALSE(exists(note_id(3)));
  EXPECT_EQ(state.cursors.at(kPcB).read, 2u);

  EXPECT_FALSE(pull_ok());
  EXPECT_FALSE(report.more_to_fetch);
  EXPECT_TRUE(exists(note_id(3)));
  EXPECT_EQ(state.cursors.at(kPcB).read, 3u);
}

TEST_F(StackPullTest, ADriveFailureStopsThePullAndKeepsTheOldState) {
  pc_b.write(pc_b.version(note_id(1), "<p>one</p>", 1));
  pc_b.write(pc_b.version(note_id(2), "<p>two</p>", 2));
  pc_b.publish();
  const std::string second = *sync_path_note_file(kStack, kPcB, note_id(2));
  for (const DriveError& error : {DriveError::offline(), DriveError::rate_limited(std::chrono::seconds{3}),
                                  DriveError::sign_in_refused(), DriveError::failed("drive: get failed")}) {
    drive->fail(DriveFault{.op = DriveOp::get, .path = second, .nth = std::nullopt, .error = error});
    auto stopped = pull();
    ASSERT_TRUE(stopped && stopped->stopped);
    EXPECT_EQ(*stopped->stopped, error);
    EXPECT_TRUE(state.cursors.empty() || state.cursors.at(kPcB).read == 0);
    drive->clear_faults();
  }
  EXPECT_FALSE(exists(note_id(1)));  // nothing is applied before every folder was read
  EXPECT_FALSE(pull_ok());
  EXPECT_TRUE(exists(note_id(2)));
}

}  // namespace
}  // namespace quillory::pull_test
