// Stack properties and manual order from other PCs, the deletion answers.
#include <gtest/gtest.h>

#include "core/store/clock.h"
#include "core/store/records/stamp_json.h"
#include "core/notes/note_state_changes.h"
#include "core/store/stream/note_removal.h"
#include "core/store/stream/note_reorder.h"
#include "core/sync/cycle/deletion_answer.h"
#include "core/sync/cycle/stack_merge.h"
#include "core/sync/cycle/stack_order.h"
#include "core/sync/cycle/stack_props.h"
#include "core/sync/cycle/sync_write_test_fixture.h"

namespace quillory::sync_write_test {
namespace {

constexpr const char* kPcC = "01HZZZZZZZZZZZZZZZZZZZZ0TC";

class StackSyncTest : public SyncWriteTest {
 protected:
  StackFields fields() { return *store_read_stack_fields(store(), kStackB); }
  OrderFile order() { return *store_read_stack_order(store(), kStackB); }
  std::int64_t rank(const std::string& id) {
    return count("SELECT manual_rank FROM notes WHERE id = ?1", {id});
  }
};

TEST_F(StackSyncTest, PropertiesFromSeveralPcsMergeFieldByField) {
  StackFields from_b = fields();  // the local fields carry no stamps here
  from_b.name = {other_stamp(10), "  Renamed  ", {{"x", 1}}};
  from_b.theme = {other_stamp(10), std::string("../../etc"), {}};  // not a theme id: dropped
  StackFields from_c = fields();
  from_c.name = {Stamp{at(5), kPcC}, "Older", {}};
  from_c.color = {Stamp{at(6), kPcC}, PaperColor::teal, {}};
  from_c.claude = {Stamp{at(6), kPcC}, true, {}};
  const auto modified = text("SELECT modified_at FROM stacks WHERE id = ?1", {kStackB});
  const auto changes = count("SELECT count(*) FROM change_log");

  ASSERT_TRUE(*sync_stack_props_apply(store(), from_c, kStackB));
  ASSERT_TRUE(*sync_stack_props_apply(store(), from_b, kStackB));
  const StackFields now = fields();
  EXPECT_EQ(now.name.value, "Renamed");  // the later stamp, trimmed
  EXPECT_EQ(now.color.value, PaperColor::teal);
  EXPECT_TRUE(now.claude.value);
  EXPECT_EQ(now.theme.value, std::nullopt);
  EXPECT_FALSE(now.theme.stamp);
  EXPECT_EQ(text("SELECT name_stamp FROM stacks WHERE id = ?1", {kStackB}), stamp_to_column_text(other_stamp(10)));
  EXPECT_EQ(count("SELECT claude FROM stacks WHERE id = ?1", {kStackB}), 1);
  EXPECT_EQ(text("SELECT modified_at FROM stacks WHERE id = ?1", {kStackB}), modified);
  EXPECT_EQ(count("SELECT count(*) FROM change_log"), changes);

  // The same again changes nothing, but the clock keeps what it saw.
  EXPECT_FALSE(*sync_stack_props_apply(store(), from_b, kStackB));
  EXPECT_FALSE(*sync_stack_props_apply(store(), from_c, kStackB));
  auto clock = store_read(store(), [](Connection& c) { return clock_load(c); });
  EXPECT_GE(**clock, at(10));
}

TEST_F(StackSyncTest, EqualStampsAndUnstampedFieldsSettleTheSameEverywhere) {
  StackFields a, b;
  a.name = {std::nullopt, "Alpha", {}};
  b.name = {std::nullopt, "Beta", {}};
  EXPECT_EQ(merge_stack_fields(a, b).name.value, "Beta");
  EXPECT_EQ(merge_stack_fields(b, a).name.value, "Beta");
  a.view = {Stamp{at(1), kPcC}, StackView::grid, {}};
  b.view = {Stamp{at(1), kOther}, StackView::stream, {}};  // same instant: the greater device ("...0TH") wins
  EXPECT_EQ(merge_stack_fields(a, b).view.value, StackView::stream);
  EXPECT_EQ(merge_stack_fields(b, a).view.value, StackView::stream);
}

TEST_F(StackSyncTest, AMissingStackFailsTheApply) {
  StackFields remote;
  remote.name = {other_stamp(1), "X", {}};
  EXPECT_EQ(sync_stack_props_apply(store(), remote, "01HZZZZZZZZZZZZZZZZZZZZZZ9").error().code(), ErrorCode::not_found);
}

TEST_F(StackSyncTest, ManualOrderFromSeveralPcsTakesTheNewestWhole) {
  const Note n1 = create("<p>one</p>", kStackB), n2 = create("<p>two</p>", kStackB), n3 = create("<p>three</p>", kStackB);
  exec("UPDATE notes SET pinned = 1 WHERE id = ?1", {n3.id});
  const auto changes = count("SELECT count(*) FROM change_log");

  OrderFile older{.stamp = Stamp{at(5), kPcC}, .manual = {n1.id, n2.id}, .pinned = {}};
  OrderFile newer{.stamp = other_stamp(9), .manual = {n2.id, "01HZZZZZZZZZZZZZZZZZZZZZZ9", n1.id}, .pinned = {n3.id}};
  ASSERT_TRUE(*sync_stack_order_apply(store(), newer, kStackB));
  EXPECT_FALSE(*sync_stack_order_apply(store(), older, kStackB));  // older: the local order stands
  EXPECT_EQ(rank(n3.id), 1);
  EXPECT_EQ(rank(n2.id), 2);
  EXPECT_EQ(rank(n1.id), 4);  // the unknown id used up rank 3
  EXPECT_EQ(order().stamp, newer.stamp);
  EXPECT_EQ(order().pinned, std::vector<std::string>{n3.id});
  EXPECT_EQ(count("SELECT count(*) FROM change_log"), changes);

  const Note fresh = create("<p>new</p>", kStackB);
  EXPECT_EQ(order().manual.front(), fresh.id);  // rank 0 shows first

  OrderFile same_stamp = newer;
  same_stamp.manual = {n1.id};
  EXPECT_FALSE(*sync_stack_order_apply(store(), same_stamp, kStackB));
  EXPECT_FALSE(*sync_stack_order_apply(store(), OrderFile{}, kStackB));  // unstamped never beats a stamp
}

// Whatever turn a note comes into the stack in, it takes the place the
// winning order gives it, as on the PCs that had it when the order came.
TEST_F(StackSyncTest, NotesThatComeInLaterTakeTheirPlaceInTheOrder) {
  const Note n1 = create("<p>one</p>", kStackB), n2 = create("<p>two</p>", kStackB);
  const Note away = create("<p>away</p>", kStackA);
  const OrderFile newer{.stamp = other_stamp(9), .manual = {n2.id, away.id, n1.id}, .pinned = {}};
  ASSERT_TRUE(*sync_stack_order_apply(store(), newer, kStackB));
  EXPECT_EQ(rank(n1.id), 3);

  ASSERT_TRUE(note_move_to_stack_accessor(store(), away.id, kStackB));
  EXPECT_EQ(rank(away.id), 2);
  const std::vector<std::string> one{n1.id};
  ASSERT_TRUE(note_trash_accessor(store(), one));
  ASSERT_TRUE(note_restore_accessor(store(), one));
  EXPECT_EQ(rank(n1.id), 3);
  EXPECT_EQ(order().manual, newer.manual);
  const Note fresh = create("<p>new</p>", kStackB);
  EXPECT_EQ(rank(fresh.id), 0);
}

// A drag after an applied order is where a note comes back to from the trash
// or the archive, before any pass, and so what the next pass announces.
TEST_F(StackSyncTest, ALocalDragHoldsThroughTrashAndArchive) {
  const Note n1 = create("<p>one</p>", kStackB), n2 = create("<p>two</p>", kStackB), n3 = create("<p>three</p>", kStackB);
  ASSERT_TRUE(*sync_stack_order_apply(
      store(), OrderFile{.stamp = other_stamp(9), .manual = {n1.id, n2.id, n3.id}, .pinned = {}}, kStackB));

  ASSERT_TRUE(store_notes_reorder(store(), kStackB, n1.id, std::nullopt));
  const std::vector<std::string> first{n1.id};
  ASSERT_TRUE(note_trash_accessor(store(), first));
  ASSERT_TRUE(note_restore_accessor(store(), first));
  EXPECT_EQ(order().manual, (std::vector<std::string>{n2.id, n3.id, n1.id}));

  ASSERT_TRUE(store_notes_reorder(store(), kStackB, n3.id, n2.id));
  const std::vector<std::string> third{n3.id};
  ASSERT_TRUE(note_archive_accessor(store(), third));
  ASSERT_TRUE(note_unarchive_accessor(store(), third));
  EXPECT_EQ(order().manual, (std::vector<std::string>{n3.id, n2.id, n1.id}));

  // Out of the stack and back keeps the dragged place too.
  ASSERT_TRUE(note_move_to_stack_accessor(store(), n2.id, kStackA));
  ASSERT_TRUE(note_move_to_stack_accessor(store(), n2.id, kStackB));
  EXPECT_EQ(order().manual, (std::vector<std::string>{n3.id, n2.id, n1.id}));
}

// A local reorder ranks pinned and unpinned notes together; before this PC
// announces it, its ranks and places become those every other PC will set.
TEST_F(StackSyncTest, ThisPcsOrderIsRankedAsOtherPcsWillApplyIt) {
  const Note n1 = create("<p>one</p>", kStackB), n2 = create("<p>two</p>", kStackB);
  const Note pinned = create("<p>pinned</p>", kStackB);
  exec("UPDATE notes SET pinned = 1 WHERE id = ?1", {pinned.id});
  ASSERT_TRUE(store_notes_reorder(store(), kStackB, n2.id, std::nullopt));
  const Note fresh = create("<p>new</p>", kStackB);
  const OrderFile before = order();

  auto settled = sync_stack_order_settle_own(store(), kStackB);
  ASSERT_TRUE(settled) << settled.error().display();
  EXPECT_EQ(settled->manual, before.manual);
  EXPECT_EQ(settled->pinned, before.pinned);
  EXPECT_EQ(order().manual, before.manual);
  EXPECT_EQ(rank(pinned.id), 1);
  EXPECT_EQ(rank(fresh.id), 2);
  EXPECT_EQ(count("SELECT count(*) FROM notes n JOIN sync_order_place p ON p.note_id = n.id AND p.stack_id = "
                  "n.stack_id AND p.place = n.manual_rank WHERE n.stack_id = ?1",
                  {kStackB}),
            4);
}

// The first answer is stored as it came, unsorted and with its repeats; each
// later one is merged, the latest answer about a note deciding its list.
TEST(DeletionAnswerMerge, FirstAnswerStaysAsGivenAndLaterOnesMergeSorted) {
  const DeletionAnswer first{.keep = {"c", "a", "a"}, .release = {"b"}};
  EXPECT_EQ(deletion_answer_merge(std::nullopt, first), first);
  const DeletionAnswer overlap{{"x"}, {"y", "x"}};
  EXPECT_EQ(deletion_answer_merge(std::nullopt, overlap), overlap);
  EXPECT_EQ(deletion_answer_merge(first, DeletionAnswer{{}, {"d", "a", "d"}}), (DeletionAnswer{{"c"}, {"a", "b", "d"}}));
  EXPECT_EQ(deletion_answer_merge(DeletionAnswer{{"b", "a"}, {"c"}}, DeletionAnswer{{"c"}, {}}),
            (DeletionAnswer{{"a", "b", "c"}, {}}));
}

}  // namespace
}  // namespace quillory::sync_write_test
