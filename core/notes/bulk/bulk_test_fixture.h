// Test support for merges, bulk actions and the export listing: the notes
// store's fixture (a store in a temporary folder with stack A) plus tagging,
// name lists and a snapshot of everything a many-note write may touch, so a
// test can show that a refused action left the store exactly as it was.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/notes/note_tags.h"
#include "core/notes/notes_test_fixture.h"

namespace quillory::bulk_test {

using notes_test::kStackA;
using notes_test::kStackB;

class BulkTest : public notes_test::NotesTest {
 protected:
  Note tagged(const std::string& html, std::vector<std::string> names, const std::string& stack = kStackA) {
    Note n = create(html, stack);
    auto r = note_set_tags_accessor(store(), n.id, names);
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : n;
  }

  static std::vector<std::string> names_of(const Note& n) {
    std::vector<std::string> out;
    for (const Tag& t : n.tags) out.push_back(t.name);
    return out;
  }

  Note load(const std::string& id) {
    auto r = store_note_get(store(), id);
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : Note{};
  }

  // Every note row's changeable columns and the counts of the other tables
  // many-note writes touch, as one text.
  std::string snapshot() {
    return text(
        "SELECT coalesce((SELECT group_concat(r, ';') FROM (SELECT id || '|' || stack_id || '|' || pinned || '|' || "
        "sort || '|' || coalesce(color, '-') || '|' || coalesce(archived_at, '-') || '|' || "
        "coalesce(deleted_at, '-') || '|' || modified_at || '|' || manual_rank AS r FROM notes ORDER BY id)), '') "
        "|| '#' || (SELECT count(*) FROM change_log) || '#' || (SELECT count(*) FROM note_tags) || '#' || "
        "(SELECT count(*) FROM tags) || '#' || (SELECT count(*) FROM bodies) || '#' || "
        "(SELECT hlc FROM sync_clock WHERE id = 1)");
  }
};

}  // namespace quillory::bulk_test
