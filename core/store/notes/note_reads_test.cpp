// The ids of a stack's live notes, against a real database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/store/notes/note_reads.h"
#include "core/store/stacks/stacks_test_support.h"

namespace quillory {
namespace {

using NoteReadsTest = StoreFixture;

// Covers the order, each exclusion and an id without a stack in one set of rows.
TEST_F(NoteReadsTest, LiveNotesOldestFirstWithTheIdBreakingTies) {
  const Stack s = make_stack("S");
  const Stack other = make_stack("Other");
  struct Row {
    const char* id;
    const Stack* stack;
    const char* created;
  };
  // n-b is inserted before n-a with the same time, so insertion order alone would not pass. The
  // three notes to be left out are the oldest, so any that slipped through would come first in the
  // list.
  const Row notes[] = {
      {"n-late", &s, "2024-03-01T00:00:00.000Z"},    {"n-b", &s, "2024-01-01T00:00:00.000Z"},
      {"n-a", &s, "2024-01-01T00:00:00.000Z"},       {"n-archived", &s, "2023-01-01T00:00:00.000Z"},
      {"n-trashed", &s, "2023-01-01T00:00:00.000Z"}, {"n-elsewhere", &other, "2023-01-01T00:00:00.000Z"},
  };
  for (const auto& n : notes) {
    // ?3 fills all three times from the one created value.
    exec("INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at) VALUES (?1, ?2, ?3, ?3, ?3)",
         {n.id, n.stack->id, n.created});
  }
  exec("UPDATE notes SET archived_at = created_at WHERE id = 'n-archived'");
  exec("UPDATE notes SET deleted_at = created_at WHERE id = 'n-trashed'");

  EXPECT_EQ(store_read_stack_note_ids(store(), s.id), (std::vector<std::string>{"n-a", "n-b", "n-late"}));
  // No stack was made with this id; the answer is an empty list, not an error.
  EXPECT_EQ(store_read_stack_note_ids(store(), "01HQ3W5X7Y8Z9ABCDEFGHJKMNZ"), std::vector<std::string>{});
}

}  // namespace
}  // namespace quillory
