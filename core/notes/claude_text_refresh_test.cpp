// The Claude-visible text a note keeps: a secret's is the mask alone, even
// when the note is short enough to be its own label; changing the kind brings
// the body's own text back.
#include <gtest/gtest.h>

#include "core/notes/notes_test_fixture.h"

namespace quillory::notes_test {
namespace {

TEST_F(NotesTest, ASecretShowsClaudeOnlyTheMask) {
  NewNote n;
  n.html = "<p>bank pin 4711 for the blue card</p>";
  n.kind = Kind::secret;
  Note secret = create(n);
  EXPECT_EQ(text("SELECT claude_text FROM bodies WHERE note_id = ?1", {secret.id}), "••••");
  EXPECT_EQ(count("SELECT count(*) FROM claude_fts WHERE claude_fts MATCH 'blue'"), 0);

  NotePatch to_note;
  to_note.kind = Kind::note;
  ASSERT_TRUE(note_update_accessor(store(), secret.id, to_note));
  EXPECT_EQ(text("SELECT claude_text FROM bodies WHERE note_id = ?1", {secret.id}),
            "bank pin 4711 for the blue card");
}

}  // namespace
}  // namespace quillory::notes_test
