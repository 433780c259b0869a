// Three PCs on one drive folder, each a real store, in races that once left
// them apart for good: a purge against a later archive, trash or edit of the
// same note; an order file written again after a pass stopped before its
// head; a revived note against another PC's concurrent tag edit. After runs
// until nothing moves, every PC must hold the same notes, fields, tags and
// ranks, and every edit must survive in the note or a conflict copy, unless
// the PC that made it purged the note afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <span>
#include <thread>

#include "core/sync/cycle/sync_convergence_fixture.h"

namespace quillory::sync_run_test {
namespace {

class ThreePcRacesTest : public SyncConvergenceTest {
 protected:
  void SetUp() override {
    SyncConvergenceTest::SetUp();
    pcs_ = {&add_two_stack_pc(), &add_two_stack_pc(), &add_two_stack_pc()};
  }

  Pc& a() { return *pcs_[0]; }
  Pc& b() { return *pcs_[1]; }
  Pc& c() { return *pcs_[2]; }

  // Settled, the same on every PC, no edit and no note lost.
  void expect_converged() {
    ASSERT_TRUE(settle(pcs_)) << "the PCs never settled";
    expect_same(pcs_);
    expect_nothing_lost(pcs_);
  }

  std::string only_note(Pc& pc) { return note_ids(pc).at(0); }

  std::vector<Pc*> pcs_;
};

enum class LaterChange { archive, trash, edit };

class PurgeRaceTest : public ThreePcRacesTest, public ::testing::WithParamInterface<LaterChange> {};

// A purges a note right after editing it, unsynced; B changes it a little
// later. The later change withdraws the purge on every PC, A included.
TEST_P(PurgeRaceTest, ALaterChangeBringsThePurgedNoteBackEverywhere) {
  create_marked(a(), kStack);
  ASSERT_TRUE(settle(pcs_));
  const std::string id = only_note(a());
  const std::vector<std::string> one{id};

  edit_marked(a(), id);
  purge_marked(a(), id);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  switch (GetParam()) {
    case LaterChange::archive:
      ASSERT_TRUE(note_archive_accessor(b().store(), one));
      break;
    case LaterChange::trash:
      ASSERT_TRUE(note_trash_accessor(b().store(), one));
      break;
    case LaterChange::edit:
      edit_marked(b(), id);
      break;
  }

  expect_converged();
  for (Pc* pc : pcs_) EXPECT_FALSE(note_ids(*pc).empty()) << "the note is gone on " << pc->device();
}

// C edits a note; A takes the edit and purges the note; B, which never saw the
// edit, trashes it a little later. B's trash withdraws the purge, so the note
// comes back with C's body on every PC, also on B, whose row still held the
// older body when the tombstone's erased body won the merge.
TEST_F(ThreePcRacesTest, APurgeOfASeenEditAgainstATrashThatMissedItBringsTheEditBack) {
  create_marked(a(), kStack);
  ASSERT_TRUE(settle(pcs_));
  const std::string id = only_note(a());
  edit_marked(c(), id);
  run_both(c());
  run_both(a());
  purge_marked(a(), id);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(note_trash_accessor(b().store(), std::vector<std::string>{id}));

  expect_converged();
  EXPECT_EQ(texts(b(), "SELECT html FROM bodies WHERE note_id = ?1", {id}),
            texts(c(), "SELECT html FROM bodies WHERE note_id = ?1", {id}));
}

std::string later_change_name(const ::testing::TestParamInfo<LaterChange>& info) {
  static constexpr const char* kNames[] = {"Archive", "Trash", "Edit"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Changes, PurgeRaceTest,
                         ::testing::Values(LaterChange::archive, LaterChange::trash, LaterChange::edit),
                         later_change_name);

// A's pass writes its new order file and stops before its head, so its next
// pass writes the order file again, now listing a note C made meanwhile. C,
// which applied the first file, must apply the second as well, whether A's
// head write failed on the way or landed with its answer lost.
TEST_F(ThreePcRacesTest, AnOrderFileWrittenAgainAfterAStoppedPassReachesEveryPc) {
  for (bool lands : {false, true}) {
    SCOPED_TRACE(lands ? "head write landed" : "head write failed");
    for (int i = 0; i < 3; ++i) create_marked(a(), kStack);
    ASSERT_TRUE(settle(pcs_));
    const std::vector<std::string> ids =
        texts(a(), "SELECT id FROM notes WHERE stack_id = ?1 AND deleted_at IS NULL ORDER BY manual_rank, id",
              {kStack});
    ASSERT_GE(ids.size(), 3u);

    ASSERT_TRUE(store_notes_reorder(a().store(), kStack, ids.back(), ids.front()));
    a().drive.fail_puts_of("head.json", DriveError::offline(), lands);
    std::vector<DriveError> stops;
    run_both(a(), &stops);
    a().drive.pass_all();
    ASSERT_FALSE(stops.empty()) << "the head write did not fail";

    run_both(c());  // applies the order file A wrote
    create_marked(c(), kStack);
    run_both(c());
    run_both(a());  // pulls C's note, writes its order file again
    expect_converged();
  }
}

// A moves a note into a stack only it has and syncs; B, which changed the
// note's colour meanwhile, keeps its own copy on that pull (the stack is not
// there) and pushes the colour. A's next pass must not tidy away the file of
// the move before B took it in, so the note leaves the synced stack on B too.
TEST_F(ThreePcRacesTest, AMoveOutOfTheStackReachesAPcThatChangedTheNoteMeanwhile) {
  create_marked(a(), kStack);
  ASSERT_TRUE(settle(pcs_));
  const std::string id = only_note(a());

  move_to_own_stack(a(), id);
  run_both(a());
  run_both(c());
  ASSERT_TRUE(note_set_color_accessor(b().store(), id, PaperColor::teal));
  run_both(b());
  run_both(a());
  run_both(b());

  expect_converged();
  for (Pc* pc : pcs_) EXPECT_EQ(note_ids(*pc), std::vector<std::string>{}) << "the note stays on " << pc->device();
  EXPECT_EQ(count(a(), "SELECT count(*) FROM notes WHERE id = ?1 AND color = 'teal'", {id}), 1);
}

class RevivalTagsTest : public ThreePcRacesTest, public ::testing::WithParamInterface<bool> {};

// B trashes a note while A edits its body, so the trash is withdrawn and the
// note marked "conflict". When C had added a tag to the note meanwhile, the
// note ends with both C's tag and the mark rather than the mark erasing C's tag.
TEST_P(RevivalTagsTest, ARevivedNoteIsMarkedAndKeepsAConcurrentTagEdit) {
  const bool tag_edit = GetParam();
  create_marked(a(), kStack);
  const std::string id = only_note(a());
  ASSERT_TRUE(note_set_tags_accessor(a().store(), id, std::vector<std::string>{"keep"}));
  ASSERT_TRUE(settle(pcs_));
  const std::vector<std::string> one{id};

  if (tag_edit) {
    ASSERT_TRUE(note_set_tags_accessor(c().store(), id, std::vector<std::string>{"keep", "added"}));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(note_trash_accessor(b().store(), one));
  edit_marked(a(), id);
  run_both(b());
  run_both(a());  // revives the note over B's trash

  expect_converged();
  const std::vector<std::string> want = tag_edit ? std::vector<std::string>{"added", "conflict", "keep"}
                                                 : std::vector<std::string>{"conflict", "keep"};
  for (Pc* pc : pcs_) {
    EXPECT_EQ(texts(*pc,
                    "SELECT t.name FROM note_tags nt JOIN tags t ON t.id = nt.tag_id WHERE nt.note_id = ?1 "
                    "ORDER BY t.name",
                    {id}),
              want)
        << "on " << pc->device();
    EXPECT_EQ(count(*pc, "SELECT count(*) FROM notes WHERE id = ?1 AND deleted_at IS NULL", {id}), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(TagEdits, RevivalTagsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WithAConcurrentTagEdit" : "Alone");
                         });

}  // namespace
}  // namespace quillory::sync_run_test
