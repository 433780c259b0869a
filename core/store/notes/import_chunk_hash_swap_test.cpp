// The guarded change of one import chunk's hash.
#include "core/store/notes/import_chunk_hash_swap.h"

#include <gtest/gtest.h>

#include <string>

#include "core/notes/notes_test_fixture.h"

namespace quillory {
namespace {

using notes_test::kStackA;
using notes_test::NotesTest;

// The fixture's store is shared by both swaps in a single write transaction, so the test sees a
// matching and a stale guard side by side.
TEST_F(NotesTest, AChunkHashChangesOnlyWhileItIsTheOneRead) {
  Note note = create("<p>chunked</p>");
  exec("INSERT INTO import_files (path, mtime, size, imported_at, chunk_count, stack_id) "
       "VALUES ('/f.md', '2026-01-01T00:00:00.000Z', 1, '2026-01-01T00:00:00.000Z', 2, ?1)",
       {std::string(kStackA)});
  // Parameter ?1 fills both id and ordinal, so the ids are fixed and the swaps below can name
  // them.
  const char* insert =
      "INSERT INTO import_chunks (id, path, chunk_hash, ordinal, note_id) VALUES (?1, '/f.md', ?2, ?1, ?3)";
  // Both chunks start with the same hash, so only the old hash passed to each swap can make their
  // results differ.
  exec(insert, {1, "k1:old", note.id});
  exec(insert, {2, "k1:old", note.id});

  auto s = store_write(store(), [&](Connection& c) -> Status {
    QUILLORY_TRY(import_chunk_hash_swap(c, 1, "k1:old", "k1:new"));
    return import_chunk_hash_swap(c, 2, "k1:stale", "k1:new");  // changed meanwhile: left alone
  });
  // The write succeeds although the second swap matched no row: a stale guard is no error, and the
  // status does not tell whether a hash changed.
  ASSERT_TRUE(s) << s.error().display();
  EXPECT_EQ(text("SELECT chunk_hash FROM import_chunks WHERE id = 1"), "k1:new");
  EXPECT_EQ(text("SELECT chunk_hash FROM import_chunks WHERE id = 2"), "k1:old");
}

}  // namespace
}  // namespace quillory
