/*
 * Checks pin, colour, show-more, touch and move through their entries, each in its own
 * transaction. A test sets up rows with put_note and add_stack, runs an entry, then compares the
 * answered note, the stored columns and the change-log rows. The log matters as much as the note:
 * its mask tells which change was recorded (2 for a move, 4 for a pin, 8 for a colour, 256 for
 * show-more), and its stack id tells which stack the row belongs to. Refused changes must leave
 * both the log and the clock as they were.
 */
#include "core/notes/note_state_changes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/store/stream/note_lifecycle.h"
#include "core/store/stream/stream_test_fixture.h"

namespace quillory::stream_test {
namespace {

using namespace std::chrono_literals;

// Drops the answered value and keeps the error, so that entries answering a note fit the same
// table as note_touch_accessor, which answers a bare Status.
template <class T>
Status status_of(Result<T> r) {
  if (!r) return fail(std::move(r.error()));
  return {};
}

class NoteLifecycleTest : public StreamTest {
 protected:
  double sort_of(const std::string& id) {
    SqlValue v = scalar("SELECT sort FROM notes WHERE id = ?1", {id});
    // A missing or non-real value answers -1, which no note in these tests uses as its sort.
    return v.as_real() ? *v.as_real() : -1;
  }
  // The change-log rows of a note as (stack, op, mask), oldest first.
  std::vector<std::tuple<std::string, std::string, std::int64_t>> log_of(const std::string& id) {
    std::vector<std::tuple<std::string, std::string, std::int64_t>> out;
    for (const auto& r : changes(id)) out.emplace_back(r.stack_id, r.op, r.fields);
    return out;
  }
};

TEST_F(NoteLifecycleTest, PinPlacesNoteAboveLivePinnedGroupOnly) {
  put_note("P1", {.pinned = true, .sort = 1});
  put_note("P2", {.pinned = true, .sort = 2});
  put_note("P5", {.pinned = true, .sort = 5});
  // The deleted and the archived note hold the highest sort, 9. If either counted, "N" would land
  // at 10 instead of one above the live maximum, 5 + 1 = 6.
  put_note("T9", {.pinned = true, .sort = 9, .deleted_at = "2026-01-02T00:00:00.000Z"});
  put_note("A9", {.pinned = true, .sort = 9, .archived_at = "2026-01-02T00:00:00.000Z"});
  put_note("N");
  add_stack(kStackB, "off");
  put_note("First", {}, kStackB);

  auto n = note_pin_accessor(store(), "N", true);
  ASSERT_TRUE(n) << n.error().display();
  EXPECT_TRUE(n->pinned);
  EXPECT_EQ(n->sort, 6.0);
  auto first = note_pin_accessor(store(), "First", true);
  ASSERT_TRUE(first) << first.error().display();
  // The pinned notes of the other stack do not count, so the first pin in an empty group gets 1.
  EXPECT_EQ(first->sort, 1.0);

  EXPECT_EQ(log_of("N"), (std::vector<std::tuple<std::string, std::string, std::int64_t>>{{kStackA, "upsert", 4}}));
  EXPECT_EQ(n->modified_at, n->touched_at);
  EXPECT_EQ(text("SELECT modified_at FROM change_log WHERE note_id = 'N'"), time_format_stamp(n->modified_at));
}

TEST_F(NoteLifecycleTest, RepinningAndUnpinningKeepTheSortButStillRecord) {
  put_note("P", {.pinned = true, .sort = 3});
  put_note("Q", {.pinned = true, .sort = 7});

  auto again = note_pin_accessor(store(), "P", true);
  ASSERT_TRUE(again) << again.error().display();
  // Pinning a pinned note does not lift it: "P" stays at 3 although "Q" holds 7, where a fresh pin
  // would have given 8.
  EXPECT_EQ(again->sort, 3.0);
  EXPECT_GT(again->modified_at, Timestamp{});
  EXPECT_EQ(again->touched_at, again->modified_at);

  auto off = note_pin_accessor(store(), "Q", false);
  ASSERT_TRUE(off) << off.error().display();
  EXPECT_FALSE(off->pinned);
  // The old sort stays in the row after unpinning; the pinned flag alone takes the note out of the
  // group.
  EXPECT_EQ(sort_of("Q"), 7.0);

  EXPECT_EQ(log_of("P").size(), 1u);
  EXPECT_EQ(std::get<2>(log_of("Q").at(0)), 4);
}

TEST_F(NoteLifecycleTest, ColourSetsAndClears) {
  put_note("N");
  auto pink = note_set_color_accessor(store(), "N", PaperColor::pink);
  ASSERT_TRUE(pink) << pink.error().display();
  EXPECT_EQ(pink->color, PaperColor::pink);
  EXPECT_EQ(text("SELECT color FROM notes WHERE id = 'N'"), "pink");

  auto none = note_set_color_accessor(store(), "N", std::nullopt);
  ASSERT_TRUE(none) << none.error().display();
  EXPECT_FALSE(none->color);
  // A default SqlValue is SQL NULL, so clearing empties the column and does not store a word for
  // "no colour".
  EXPECT_EQ(scalar("SELECT color FROM notes WHERE id = 'N'"), SqlValue());
  EXPECT_EQ(log_of("N").size(), 2u);
  // Clearing is a change like any other and adds a second row with the same mask.
  EXPECT_EQ(std::get<2>(log_of("N").at(1)), 8);
}

TEST_F(NoteLifecycleTest, UnknownNoteIsNotFoundAndLeavesTheClockAlone) {
  // "N" exists so that the last case can fail on its stack alone; the other cases name an unknown
  // note.
  put_note("N");
  const std::string before = clock();
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; the store comes in
    // as an argument.
    Status (*run)(const Store&);
  };
  const Case cases[] = {
      {"pin", [](const Store& s) { return status_of(note_pin_accessor(s, "nope", true)); }},
      {"colour",
       [](const Store& s) { return status_of(note_set_color_accessor(s, "nope", PaperColor::blue)); }},
      {"show more",
       [](const Store& s) { return status_of(note_set_show_more_accessor(s, "nope", true)); }},
      {"touch", [](const Store& s) -> Status { return note_touch_accessor(s, "nope"); }},
      {"move to unknown note",
       [](const Store& s) { return status_of(note_move_to_stack_accessor(s, "nope", kStackA)); }},
      {"move to unknown stack",
       [](const Store& s) { return status_of(note_move_to_stack_accessor(s, "N", "no-stack")); }},
  };
  for (const auto& c : cases) {
    Status r = c.run(store());
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().code(), ErrorCode::not_found) << c.name;
  }
  // Checked once after the loop, so a clock step or log row left by any of the refusals shows up
  // here.
  EXPECT_EQ(clock(), before);
  EXPECT_EQ(change_rows(), 0);
  EXPECT_EQ(text("SELECT stack_id FROM notes WHERE id = 'N'"), kStackA);
}

TEST_F(NoteLifecycleTest, ShowMoreTouchesButDoesNotModify) {
  put_note("N");
  auto n = note_set_show_more_accessor(store(), "N", true);
  ASSERT_TRUE(n) << n.error().display();
  EXPECT_TRUE(n->show_more);
  EXPECT_EQ(time_format_stamp(n->modified_at), "2026-01-01T00:00:00.000Z");
  // The modification time stays at the fixture's date while the touch time moves past it, so the
  // two part here, unlike after a pin.
  EXPECT_GT(n->touched_at, n->modified_at);
  ASSERT_EQ(log_of("N").size(), 1u);
  EXPECT_EQ(log_of("N")[0], std::make_tuple(std::string(kStackA), std::string("upsert"), std::int64_t{256}));
}

TEST_F(NoteLifecycleTest, TouchMovesOnlyTouchedAtWithWallClockAndNoLogRow) {
  // A hybrid clock far ahead must not leak into a plain touch.
  exec("UPDATE sync_clock SET hlc = ?1", {stamp_from_now(24h)});
  put_note("N");
  ASSERT_TRUE(note_touch_accessor(store(), "N"));
  const std::string touched = text("SELECT touched_at FROM notes WHERE id = 'N'");
  // Stamps are fixed-width UTC text with the largest unit first, so comparing the strings compares
  // the times.
  EXPECT_GT(touched, "2026-01-01T00:00:00.000Z");
  // The clock was set 24 hours ahead, so a touch that took its time from there would overshoot
  // this one-second margin by far.
  EXPECT_LE(touched, stamp_from_now(1s));
  EXPECT_EQ(text("SELECT modified_at FROM notes WHERE id = 'N'"), "2026-01-01T00:00:00.000Z");
  EXPECT_EQ(change_rows(), 0);
}

TEST_F(NoteLifecycleTest, MoveIntoOwnStackResetsRankAndLeavesOneRow) {
  put_note("N", {.manual_rank = 4});
  auto n = note_move_to_stack_accessor(store(), "N", kStackA);
  ASSERT_TRUE(n) << n.error().display();
  // Even without a change of stack the manual rank, 4 before, goes back to 0.
  EXPECT_EQ(count("SELECT manual_rank FROM notes WHERE id = 'N'"), 0);
  // Since the stack left and the stack entered are the same, there is one row, not the pair a real
  // move writes.
  EXPECT_EQ(log_of("N"), (std::vector<std::tuple<std::string, std::string, std::int64_t>>{{kStackA, "upsert", 2}}));
}

TEST_F(NoteLifecycleTest, MoveRehomesPendingRowsUnlessLeavingSyncForOff) {
  add_stack(kStackB, "drive");
  put_note("N", {.manual_rank = 3}, kStackB);
  // A change still waiting in the log when the note moves. Its mask of 1 tells it apart from the
  // rows of the move itself, which carry 2.
  exec("INSERT INTO change_log (note_id, stack_id, op, fields, modified_at, device_id) "
       "VALUES ('N', ?1, 'upsert', 1, '2026-01-01T00:00:00.000Z', 'D')",
       {kStackB});

  // Synced B to unsynced A: the pending row stays with B.
  auto to_a = note_move_to_stack_accessor(store(), "N", kStackA);
  ASSERT_TRUE(to_a) << to_a.error().display();
  EXPECT_EQ(to_a->stack_id, kStackA);
  using Log = std::vector<std::tuple<std::string, std::string, std::int64_t>>;
  // The move adds two rows, first one for the stack left and then one for the stack entered.
  EXPECT_EQ(log_of("N"), (Log{{kStackB, "upsert", 1}, {kStackB, "upsert", 2}, {kStackA, "upsert", 2}}));

  // Back from A to B: A's rows follow the note to B.
  ASSERT_TRUE(note_move_to_stack_accessor(store(), "N", kStackB));
  // The third row was A's and now names B. The move then adds its own pair, and its row for
  // leaving A keeps A, so rehoming applies to the rows that were there before the move.
  EXPECT_EQ(log_of("N"), (Log{{kStackB, "upsert", 1},
                              {kStackB, "upsert", 2},
                              {kStackB, "upsert", 2},
                              {kStackA, "upsert", 2},
                              {kStackB, "upsert", 2}}));
}

TEST_F(NoteLifecycleTest, MoveIntoArchivedStackIsAllowed) {
  add_stack(kStackB, "off");
  // Archives the stack itself, not a note in it; the move looks for the stack's existence and does
  // not refuse an archived one.
  exec("UPDATE stacks SET archived_at = '2026-01-02T00:00:00.000Z' WHERE id = ?1", {kStackB});
  put_note("N");
  auto n = note_move_to_stack_accessor(store(), "N", kStackB);
  ASSERT_TRUE(n) << n.error().display();
  EXPECT_EQ(n->stack_id, kStackB);
}

}  // namespace
}  // namespace quillory::stream_test
