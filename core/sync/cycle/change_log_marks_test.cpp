// Re-push marks against a real store: added only where the note has no row
// for the stack yet, dated with the note's modified_at.
#include "core/sync/cycle/change_log_marks.h"

#include <gtest/gtest.h>

#include <string>

#include "core/sync/cycle/sync_write_test_fixture.h"

namespace quillory {
namespace {

using notes_test::kStackA;
using notes_test::kStackB;
using sync_write_test::kOther;
using sync_write_test::kNoteId;
using sync_write_test::SyncWriteTest;

// Wraps the call in a write transaction, as the function needs its caller to hold one, and names
// kOther as the device.
class ChangeLogMarkTest : public SyncWriteTest {
 protected:
  Status mark(const std::string& note_id, const std::string& stack) {
    return in_write([&](Connection& c) { return change_log_mark_upsert(c, kOther, note_id, stack); });
  }
};

TEST_F(ChangeLogMarkTest, AddsAMarkOnlyWhereTheNoteHasNoRowForTheStack) {
  struct Case {
    const char* name;
    const char* existing_stack;
    const char* existing_op;
    bool want_added;
  };
  // The mark always goes to stack B. A row there blocks it whatever its op, a delete included,
  // while a row in stack A does not count.
  const Case cases[] = {
      {"an upsert in the stack", kStackB, "upsert", false},
      {"a delete in the stack", kStackB, "delete", false},
      {"rows only for another stack", kStackA, "upsert", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Note n = create("<p>hello</p>");
    // Clears whatever creating the note logged, so the row inserted next is the only one that can
    // decide the outcome.
    exec("DELETE FROM change_log WHERE note_id = ?1", {n.id});
    // Field mask 4 makes this an ordinary change rather than a mark, and its January date differs
    // from the note's February one set below. A mark that took its date from the existing row
    // would therefore fail the check.
    exec("INSERT INTO change_log (note_id, stack_id, op, fields, modified_at, device_id) "
         "VALUES (?1, ?2, ?3, 4, '2026-01-01T00:00:00.000Z', 'd')",
         {n.id, c.existing_stack, c.existing_op});
    exec("UPDATE notes SET modified_at = '2026-02-03T04:05:06.007Z' WHERE id = ?1", {n.id});
    auto s = mark(n.id, kStackB);
    ASSERT_TRUE(s) << s.error().display();
    auto rows = changes(n.id);
    // Two rows are the inserted one and the new mark; one row means the mark was held back.
    ASSERT_EQ(rows.size(), c.want_added ? 2u : 1u);
    if (c.want_added) {
      EXPECT_EQ(rows[1].stack_id, kStackB);
      EXPECT_EQ(rows[1].op, "upsert");
      EXPECT_EQ(rows[1].fields, 0);
      EXPECT_EQ(rows[1].modified_at, "2026-02-03T04:05:06.007Z");
      EXPECT_EQ(rows[1].device_id, kOther);
    }
  }
}

// The lookup of modified_at finds nothing and fails before the append, so the log must stay empty.
TEST_F(ChangeLogMarkTest, ANoteWithoutARowFails) {
  auto s = mark(kNoteId, kStackA);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().code(), ErrorCode::db);
  EXPECT_TRUE(changes(kNoteId).empty());
}

}  // namespace
}  // namespace quillory
