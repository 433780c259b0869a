// The held count of a stack, against a migrated store.
#include "core/sync/sync_held_count.h"

#include <gtest/gtest.h>

#include "core/sync/sync_state_test_fixture.h"

namespace quillory::testing {
namespace {

class SyncHeldCountTest : public SyncStateTest {};

// The count the sync panel shows: held rows of the stack's own notes only.
TEST_F(SyncHeldCountTest, CountsOnlyTheStacksOwnNotes) {
  stack("D", "drive");
  stack("E", "onedrive");
  note_in("d1", "D");
  note_in("d2", "D");
  note_in("e1", "E");
  EXPECT_EQ(sync_stack_held_count(store(), "D"), 0U);
  for (const char* id : {"d1", "d2", "e1", "gone"}) exec("INSERT INTO sync_held (note_id) VALUES (?1)", {std::string(id)});
  EXPECT_EQ(sync_stack_held_count(store(), "D"), 2U);
  EXPECT_EQ(sync_stack_held_count(store(), "E"), 1U);
}

}  // namespace
}  // namespace quillory::testing
