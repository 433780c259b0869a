// Whole runs of two PCs on one drive folder, seen from the pulling side.
#include <gtest/gtest.h>

#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "core/store/stream/note_removal.h"
#include "core/sync/cycle/sync_run_test_fixture.h"
#include "core/sync/cycle/sync_stack_state.h"

namespace quillory::sync_run_test {
namespace {

constexpr std::chrono::milliseconds kDay{86'400'000};

class PullBetweenPcsTest : public SyncRunTest {
 protected:
  std::string body(Pc& pc, const std::string& id) {
    SqlValue v = scalar(pc, "SELECT plain_text FROM bodies WHERE note_id = ?1", {id});
    return v.as_text() ? *v.as_text() : std::string("<none>");
  }
  SyncStackState state(Pc& pc) {
    auto s = store_read_sync_stack_state(pc.store(), kStack);
    EXPECT_TRUE(s && *s);
    return s && *s ? **s : SyncStackState{};
  }
};

TEST_F(PullBetweenPcsTest, EditsOnEitherPcArriveOnTheOther) {
  Pc& a = add_pc();
  Pc& b = add_pc();
  const Note n = note(a, "<p>from a</p>");
  run_ok(a);
  run_ok(b);
  EXPECT_EQ(body(b, n.id), "from a");

  NotePatch edit;
  edit.html = "<p>edited on b</p>";
  ASSERT_TRUE(note_update_accessor(b.store(), n.id, edit));
  run_ok(b);
  const SyncRunReport report = run_ok(a);
  EXPECT_TRUE(report.notes_and_tags_changed);
  EXPECT_EQ(body(a, n.id), "edited on b");
  EXPECT_EQ(state(a).cursors.at(b.device()).read, state(a).cursors.at(b.device()).seq);
}

TEST_F(PullBetweenPcsTest, AfterNinetyDaysAwayAPcPushesWhatItsBookkeepingMissed) {
  Pc& a = add_pc();
  Pc& b = add_pc();
  const Note n = note(b, "<p>shared</p>");
  run_ok(b);
  run_ok(a);
  run_ok(b);
  // A change that left no change-log row (an older program, a damaged log).
  exec(a, "UPDATE notes SET color = 'teal' WHERE id = ?1", {n.id});

  run_ok(a, later(89 * kDay));
  run_ok(b, later(89 * kDay));
  EXPECT_EQ(count(b, "SELECT count(*) FROM notes WHERE id = ?1 AND color = 'teal'", {n.id}), 0);

  // Back after more than 90 days without a pull: the rejoin finds the change.
  run_ok(a, later(180 * kDay));
  EXPECT_EQ(state(a).recover, RecoveryMode::none);
  run_ok(b, later(180 * kDay));
  EXPECT_EQ(count(b, "SELECT count(*) FROM notes WHERE id = ?1 AND color = 'teal'", {n.id}), 1);
}

struct PurgeCase {
  int notes;
  int purged;
};

class PurgedWhileAwayTest : public PullBetweenPcsTest, public ::testing::WithParamInterface<PurgeCase> {};

// A purges notes and keeps syncing until its tombstones are tidied away; B,
// back after more than 90 days, finds the notes gone from the drive and
// removes them too, however many of the stack they are, so A never takes
// them in again.
TEST_P(PurgedWhileAwayTest, NotesPurgedWhileAPcWasAwayGoFromItWhenItRejoins) {
  const auto [notes, purged] = GetParam();
  Pc& a = add_pc();
  Pc& b = add_pc();
  std::vector<std::string> ids;
  for (int i = 0; i < notes; ++i) ids.push_back(note(a, "<p>note " + std::to_string(i) + "</p>").id);
  run_ok(a);
  run_ok(b);
  run_ok(a);
  ASSERT_EQ(count(b, "SELECT count(*) FROM notes WHERE stack_id = ?1", {kStack}), notes);

  ASSERT_TRUE(note_purge_accessor(a.store(), std::span(ids).first(static_cast<std::size_t>(purged))));
  for (int day = 0; day <= 100; day += 10) run_ok(a, later(day * kDay));
  run_ok(b, later(100 * kDay));
  EXPECT_EQ(state(b).recover, RecoveryMode::none);
  run_ok(a, later(101 * kDay));
  run_ok(b, later(101 * kDay));

  for (Pc* pc : {&a, &b}) {
    EXPECT_EQ(count(*pc, "SELECT count(*) FROM notes WHERE stack_id = ?1", {kStack}), notes - purged)
        << "on " << pc->device();
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PurgedWhileAwayTest, ::testing::Values(PurgeCase{10, 3}, PurgeCase{200, 60}),
                         [](const ::testing::TestParamInfo<PurgeCase>& info) {
                           return std::to_string(info.param.purged) + "Of" + std::to_string(info.param.notes);
                         });

}  // namespace
}  // namespace quillory::sync_run_test
