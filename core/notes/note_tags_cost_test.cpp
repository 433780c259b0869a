// A note's tag list is written at a cost that grows with its length, not its
// square: the work (statement steps, triggers included) per name for 800
// names stays within 1.5 times that for 200, and the note's full-text row is
// built once, as it would be from scratch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/notes/note_tags.h"
#include "core/notes/notes_test_fixture.h"
#include "core/store/test_vm_steps.h"

namespace quillory::notes_test {
namespace {

class NoteTagsCostTest : public NotesTest {
 protected:
  // Steps per name of setting `count` names on a new note.
  double steps_per_name(int count) {
    const Note n = create("<p>many tags</p>");
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back("tag" + std::to_string(count) + "x" + std::to_string(i));
    testing::VmSteps steps(store());
    auto r = note_set_tags_accessor(store(), n.id, names);
    EXPECT_TRUE(r) << r.error().display();
    return static_cast<double>(steps.steps()) / count;
  }
};

TEST_F(NoteTagsCostTest, WorkPerNameDoesNotGrowWithTheCount) {
  const double small = steps_per_name(200);
  const double large = steps_per_name(800);
  EXPECT_LE(large, 1.5 * small) << small << " steps per name for 200 names, " << large << " for 800";
  // The row holds every name, each searchable under the tags column.
  EXPECT_EQ(count("SELECT count(*) FROM notes_fts WHERE notes_fts MATCH 'tags:tag800x799'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM notes_fts WHERE notes_fts MATCH 'tags:tag200x0'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM fts_tags_held"), 0);
  EXPECT_EQ(text("SELECT group_concat(tags, '|') FROM (SELECT f.tags FROM notes_fts f JOIN fts_keys k ON k.key = "
                 "f.rowid ORDER BY k.key)"),
            text("SELECT group_concat(t, '|') FROM (SELECT coalesce((SELECT group_concat(t.name, ' ') FROM note_tags "
                 "nt JOIN tags t ON t.id = nt.tag_id WHERE nt.note_id = n.id), '') AS t FROM fts_keys k JOIN notes n "
                 "ON n.id = k.note_id ORDER BY k.key)"));
}

}  // namespace
}  // namespace quillory::notes_test
