/*
 * Drives the manual reorder through its Store entry and reads the effects back with SQL. Each test
 * starts from the same rows: four live notes at rank 0 and two removed ones. A test calls move()
 * and then compares the "id:rank" list, the stack's order stamp and the store's clock with the
 * values it expects or saved earlier. A snapshot must be taken before the move it is compared
 * with.
 */
#include "core/store/stream/note_reorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/store/clock.h"
#include "core/store/stream/stream_query.h"
#include "core/store/stream/stream_test_fixture.h"

namespace quillory::stream_test {
namespace {

using Ids = std::vector<std::string>;

class NoteReorderTest : public StreamTest {
 protected:
  // Live notes P (pinned), A, B, C, shown in that order (all rank 0, newest
  // first), plus an archived and a trashed note with ranks of their own.
  void SetUp() override {
    StreamTest::SetUp();
    // P is the newest as well as pinned. The reorder's starting order goes by rank and then time
    // without regard to the pin, so P gets rank 1 from its time.
    put_note("P", {.created_at = "2026-01-01T00:00:05.000Z", .pinned = true});
    put_note("A", {.created_at = "2026-01-01T00:00:04.000Z"});
    put_note("B", {.created_at = "2026-01-01T00:00:03.000Z"});
    put_note("C", {.created_at = "2026-01-01T00:00:02.000Z"});
    // Ranks 7 and 9 lie outside the 1 to 4 given to four live notes, so renumbering a removed note
    // would show.
    put_note("X", {.manual_rank = 7, .archived_at = "2026-01-02T00:00:00.000Z"});
    put_note("T", {.manual_rank = 9, .deleted_at = "2026-01-02T00:00:00.000Z"});
  }

  // The first sort term is 0 for live notes and 1 for removed ones, which puts X and T last
  // whatever their ranks. A failed read is recorded and answers an empty list.
  Ids by_rank() {
    Ids out;
    auto r = store_read(store(), [&](Connection& c) {
      return core_result(query_rows(c,
                                    "SELECT id || ':' || manual_rank FROM notes WHERE stack_id = ?1 "
                                    "ORDER BY archived_at IS NOT NULL OR deleted_at IS NOT NULL, manual_rank, id",
                                    {kStackA}, rows::text0));
    });
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : Ids{};
  }
  // NULL until the first successful move, so it equals a default SqlValue.
  SqlValue order_stamp() { return scalar("SELECT order_stamp FROM stacks WHERE id = ?1", {kStackA}); }
  Status move(const char* id, std::optional<std::string_view> before) {
    return store_notes_reorder(store(), kStackA, id, before);
  }
};

TEST_F(NoteReorderTest, MoveBeforeRenumbersEveryLiveNoteAndStampsTheOrder) {
  const std::string clock_before = clock();
  ASSERT_TRUE(move("C", "A"));
  // C leaves P, A, B, C and goes in before A, giving P, C, A, B, numbered from 1.
  EXPECT_EQ(by_rank(), (Ids{"P:1", "C:2", "A:3", "B:4", "X:7", "T:9"}));

  const SqlValue stamp = order_stamp();
  ASSERT_TRUE(stamp.as_text());
  auto parsed = stamp_from_json(*stamp.as_text());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->device, device());
  // The move ticks the clock once, after the ranks, and stamps with that tick, so the two agree.
  EXPECT_EQ(time_format_stamp(parsed->hlc), clock());
  EXPECT_GT(clock(), clock_before);
  EXPECT_EQ(change_rows(), 0);
  EXPECT_EQ(text("SELECT modified_at || touched_at FROM notes WHERE id = 'C'"), "2026-01-01T00:00:02.000Z2026-01-01T00:00:02.000Z");

  // The stream's manual sort now shows that order.
  auto shown = stream_index_query(store(), StreamQuery{kStackA, StreamFilter::all, StreamSort::manual, std::nullopt});
  ASSERT_TRUE(shown);
  Ids ids;
  for (const auto& row : shown->rows) ids.push_back(row.id);
  // P leads by its pin; the rest follow their ranks 2, 3 and 4.
  EXPECT_EQ(ids, (Ids{"P", "C", "A", "B"}));
}

TEST_F(NoteReorderTest, MoveToTheEndWorksForEitherPinGroup) {
  ASSERT_TRUE(move("P", std::nullopt));
  // Without a target there is no pin group check, so pinned P may take rank 4, behind the unpinned
  // notes.
  EXPECT_EQ(by_rank(), (Ids{"A:1", "B:2", "C:3", "P:4", "X:7", "T:9"}));
  ASSERT_TRUE(move("A", std::nullopt));
  EXPECT_EQ(by_rank(), (Ids{"B:1", "C:2", "P:3", "A:4", "X:7", "T:9"}));
}

TEST_F(NoteReorderTest, MovingBeforeItselfWritesNothing) {
  ASSERT_TRUE(move("C", "A"));
  const Ids ranks = by_rank();
  const SqlValue stamp = order_stamp();
  const std::string clock_before = clock();
  ASSERT_TRUE(move("B", "B"));
  // Renumbering an unchanged order would give the same ranks, so the stamp and the clock are what
  // show that nothing was written.
  EXPECT_EQ(by_rank(), ranks);
  EXPECT_EQ(order_stamp(), stamp);
  EXPECT_EQ(clock(), clock_before);
}

TEST_F(NoteReorderTest, RefusalsChangeNothing) {
  const Ids before = by_rank();
  struct Case {
    const char* name;
    const char* id;
    std::optional<std::string_view> before;
    ErrorCode code;
  };
  const Case cases[] = {
      {"unpinned before pinned", "A", "P", ErrorCode::invalid_input},
      {"pinned before unpinned", "P", "B", ErrorCode::invalid_input},
      {"unknown note", "nope", std::nullopt, ErrorCode::not_found},
      {"archived note", "X", std::nullopt, ErrorCode::not_found},
      {"trashed note", "T", "A", ErrorCode::not_found},
      {"before an archived note", "A", "X", ErrorCode::not_found},
      {"before a note of another stack", "A", "elsewhere", ErrorCode::not_found},
  };
  // This note is live, so only its stack makes it an invalid target.
  add_stack(kStackB, "off");
  put_note("elsewhere", {}, kStackB);
  for (const auto& c : cases) {
    Status r = move(c.id, c.before);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().code(), c.code) << c.name;
  }
  auto mixed = move("A", "P");
  ASSERT_FALSE(mixed);
  EXPECT_EQ(mixed.error().detail(), "notes must share a pin group");
  // Checked once after all the refusals: the live ranks are still 0 and no stamp was set.
  EXPECT_EQ(by_rank(), before);
  EXPECT_EQ(order_stamp(), SqlValue());

  auto empty = store_notes_reorder(store(), "no live notes", "A", std::nullopt);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().code(), ErrorCode::not_found);
}

}  // namespace
}  // namespace quillory::stream_test
