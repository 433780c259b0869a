// Whole runs of two PCs on one drive folder, seen from the pulling side.
#include <gtest/gtest.h>

#include <chrono>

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

}  // namespace
}  // namespace quillory::sync_run_test
