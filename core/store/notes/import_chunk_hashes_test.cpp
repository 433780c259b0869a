// Keyed import chunk hashes taking a plain body's hash again.
#include "core/store/notes/import_chunk_hashes.h"

#include <gtest/gtest.h>

#include <string>

#include "core/notes/notes_test_fixture.h"

namespace quillory {
namespace {

using notes_test::kStackA;
using notes_test::NotesTest;

TEST_F(NotesTest, OnlyTheNotesKeyedChunkHashesAreReplaced) {
  Note mine = create("<p>mine</p>");
  Note other = create("<p>other</p>");
  exec("INSERT INTO import_files (path, mtime, size, imported_at, chunk_count, stack_id) "
       "VALUES ('/f.md', '2026-01-01T00:00:00.000Z', 1, '2026-01-01T00:00:00.000Z', 3, ?1)",
       {std::string(kStackA)});
  // Parameter ?1 fills both id and ordinal, so the checks below can pick each row by a known id.
  const char* insert =
      "INSERT INTO import_chunks (id, path, chunk_hash, ordinal, note_id) VALUES (?1, '/f.md', ?2, ?1, ?3)";
  // Only row 1 meets both conditions of the update: it belongs to the note and its hash starts
  // with "k1:". Row 2 fails the prefix, row 3 the note.
  exec(insert, {1, "k1:aaaa", mine.id});
  exec(insert, {2, "bbbb", mine.id});
  exec(insert, {3, "k1:cccc", other.id});

  auto s = store_write(store(), [&](Connection& c) { return import_chunks_replace_keyed_hashes(c, mine.id, "ffff"); });
  ASSERT_TRUE(s) << s.error().display();
  // Row 2 would change if the prefix were not tested, row 3 if the note id were not; the streamed
  // id names the row that failed.
  for (auto [id, want] : {std::pair{1, "ffff"}, std::pair{2, "bbbb"}, std::pair{3, "k1:cccc"}}) {
    EXPECT_EQ(text("SELECT chunk_hash FROM import_chunks WHERE id = ?1", {id}), want) << id;
  }
}

}  // namespace
}  // namespace quillory
