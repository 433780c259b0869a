// The tag lists, with and without note counts, against a real database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/store/tags/tag_reads.h"
#include "core/store/stacks/stacks_test_support.h"
#include "core/store/tags/tag_rows.h"

namespace quillory {
namespace {

using TagReadsTest = StoreFixture;

// With no rows both reads succeed and hold an empty list, rather than reporting an error.
TEST_F(TagReadsTest, NoTagsAnswerEmptyLists) {
  EXPECT_EQ(store_read_tags(store()), std::vector<Tag>{});
  EXPECT_EQ(store_read_tags_with_counts(store()), std::vector<TagWithCount>{});
}

// Three notes carry apple, and the trashed one drops out, which leaves live and archived for a
// count of 2.
TEST_F(TagReadsTest, CountsSkipTrashedNotesKeepArchivedOnesAndComeInCaselessNameOrder) {
  const Stack s = make_stack("S");
  const std::vector<std::string> names = {"cherry", "Banana", "apple"};
  auto made = store_tags_ensure(store(), names);
  ASSERT_TRUE(made) << made.error().display();
  // The ensured tags come back in the order of the names given, so index 0 is cherry although the
  // reads sort by name.
  const Tag& cherry = (*made)[0];
  const Tag& banana = (*made)[1];
  const Tag& apple = (*made)[2];
  for (const char* id : {"live", "archived", "trashed"}) {
    exec("INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at) VALUES (?1, ?2, ?3, ?3, ?3)",
         {id, s.id, "2024-01-01T00:00:00.000Z"});
  }
  exec("UPDATE notes SET archived_at = '2024-02-01T00:00:00.000Z' WHERE id = 'archived'");
  exec("UPDATE notes SET deleted_at = '2024-02-01T00:00:00.000Z' WHERE id = 'trashed'");
  for (const char* note : {"live", "archived", "trashed"}) {
    exec("INSERT INTO note_tags (note_id, tag_id) VALUES (?1, ?2)", {note, apple.id});
  }
  // banana reaches 0 through a link whose note is trashed, while cherry reaches it by having no
  // link at all.
  exec("INSERT INTO note_tags (note_id, tag_id) VALUES ('trashed', ?1)", {banana.id});

  // Plain byte order would put Banana first, since a capital B sorts before a small a, so this
  // order shows that case is ignored.
  const std::vector<TagWithCount> expected = {{apple, 2}, {banana, 0}, {cherry, 0}};
  EXPECT_EQ(store_read_tags_with_counts(store()), expected);
  EXPECT_EQ(store_read_tags(store()), (std::vector<Tag>{apple, banana, cherry}));
}

}  // namespace
}  // namespace quillory
