// The text export against a real store and real files.
#include "core/export/text_export.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/export/companion.h"
#include "core/export/export_file.h"
#include "core/io/path_key.h"
#include "core/notes/notes_test_fixture.h"
#include "core/backup/backup_settings_ops.h"
#include "core/crypto/sha256.h"
#include "core/store/test_store.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;
using notes_test::kStackA;
using notes_test::kStackB;

// Binary mode keeps the bytes as they lie on disk, so a size or digest taken from the result
// matches the file. A file that cannot be opened also gives an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// dest() names the same path on each call, so a second export within a test meets the files and
// rows of the first.
class TextExportTest : public notes_test::NotesTest {
 protected:
  TempDir out;
  fs::path dest() const { return out.path() / "notes.txt"; }
};

TEST_F(TextExportTest, WritesTextCompanionAndImportRows) {
  const Note first = create("<p>first</p>");
  const Note second = create("<p>second</p><p>para</p>");
  auto counts = export_to_file(store(), kStackA, dest());
  ASSERT_TRUE(counts) << counts.error().display();
  EXPECT_EQ(*counts, (TextExportCounts{2, 0}));
  const std::string written = slurp(dest());
  auto back = export_companion_split(dest(), written);
  ASSERT_TRUE(back);
  // Two parts, although the second note has two paragraphs: a paragraph break inside a note must
  // not split it.
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0], "first");
  // Five letters and two newlines make the 7 bytes: a blank line stands between notes.
  EXPECT_EQ(written.substr(0, 7), "first\n\n");
  // The rows are stored under the key form of the path, so each lookup has to go through
  // file_path_key too.
  const std::string key = file_path_key(dest());
  EXPECT_EQ(count("SELECT chunk_count FROM import_files WHERE path = ?1 AND stack_id = ?2", {key, kStackA}), 2);
  EXPECT_EQ(count("SELECT size FROM import_files WHERE path = ?1", {key}), static_cast<std::int64_t>(written.size()));
  // The inner query sorts first because group_concat joins the rows as they reach it; the ids must
  // come out in note order.
  EXPECT_EQ(text("SELECT group_concat(note_id, ',') FROM (SELECT note_id FROM import_chunks WHERE path = ?1 "
                 "ORDER BY ordinal)",
                 {key}),
            first.id + "," + second.id);
  EXPECT_EQ(text("SELECT digest FROM export_files WHERE path = ?1", {key}), sha256_hex(written));
  // No temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 2);

  // The same stack again replaces both files and the rows.
  create("<p>third</p>");
  ASSERT_TRUE(export_to_file(store(), kStackA, dest()));
  // Three rows, one for each note. A count of 5 would mean that the two rows of the first export
  // had stayed.
  EXPECT_EQ(count("SELECT count(*) FROM import_chunks WHERE path = ?1", {key}), 3);
}

// A stack without notes is a success, not an error: the text file has no bytes and the companion
// is still written, with the digest of the empty text and no ranges.
TEST_F(TextExportTest, AnEmptyStackGivesAnEmptyFile) {
  ASSERT_TRUE(export_to_file(store(), kStackA, dest()));
  EXPECT_EQ(slurp(dest()), "");
  EXPECT_EQ(slurp(export_companion_path(dest())),
            "{\n  \"version\": 1,\n  \"digest\": \"" + sha256_hex("") + "\",\n  \"ranges\": []\n}");
  EXPECT_EQ(count("SELECT size + chunk_count FROM import_files"), 0);
}

TEST_F(TextExportTest, RefusedDestinationsWriteNothing) {
  create("<p>note one</p>");
  add_stack(kStackB, "off");
  // This export ties dest() to kStackA; the kStackB case below is refused because of it.
  ASSERT_TRUE(export_to_file(store(), kStackA, dest()));
  fs::create_directories(store().data_dir() / "backups");
  fs::create_directory(out.path() / "folder");
  // The link leads to a file kStackA may export to, so the refusal has to come from the link
  // itself.
  fs::create_symlink(dest(), out.path() / "link.txt");
  // The unnamed stream closes at the end of the statement, so the 8 bytes are in the file before
  // any export looks at it.
  std::ofstream(out.path() / "source.txt") << "imported";
  // An export leaves an import_files row as well, yet dest() can be exported again. This path gets
  // no export_files row, which leaves it a plain import source.
  exec("INSERT INTO import_files (path, mtime, size, imported_at, chunk_count, stack_id) "
       "VALUES (?1, '2024-01-01T00:00:00.000Z', 8, '2024-01-01T00:00:00.000Z', 1, ?2)",
       {file_path_key(out.path() / "source.txt"), kStackA});
  struct Case {
    std::string stack;
    fs::path path;
    std::string detail;
  };
  const Case cases[] = {
      {kStackA, store().data_dir() / "backups" / "x.txt", "Choose a destination outside Quillory data and backup folders."},
      {kStackA, store().data_dir() / "x.txt", "Choose a destination outside Quillory data and backup folders."},
      {kStackA, out.path() / "folder", "Choose a regular file destination."},
      {kStackA, out.path() / "link.txt", "Choose a regular file destination."},
      {kStackA, out.path() / "source.txt", "Choose a new export file; this file is an import source."},
      {kStackB, dest(), "Choose a new file for a different stack."},
      {kStackA, "relative.txt", "Choose a file location."},
  };
  for (const auto& c : cases) {
    auto r = export_to_file(store(), c.stack, c.path);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().detail(), c.detail) << c.path;
  }
  // An error result alone would not show that the disk was left untouched, so the files are looked
  // at too.
  EXPECT_FALSE(fs::exists(store().data_dir() / "x.txt"));
  EXPECT_EQ(slurp(out.path() / "source.txt"), "imported");
  // The destination is acceptable here; only the stack id is unknown.
  EXPECT_EQ(export_to_file(store(), "01HZZZZZZZZZZZZZZZZZZZNONE", out.path() / "n.txt").error().code(),
            ErrorCode::not_found);
}

// Only the folder that backup_mirror_folder_name gives for this data directory is closed to
// exports. The mirror folder around it stays open, so a user can export next to the backups.
TEST_F(TextExportTest, TheMirrorsComputerFolderIsProtectedButNotTheMirror) {
  TempDir mirror;
  ASSERT_TRUE(backup_settings_update(store(), mirror.path().string()));
  const fs::path own = backup_mirror_folder_name(store().data_dir(), mirror.path());
  fs::create_directories(own);
  EXPECT_FALSE(export_destination_check(store(), own / "x.txt"));
  EXPECT_TRUE(export_destination_check(store(), mirror.path() / "x.txt"));
}

TEST(ExportFileWrite, ReplacesOnlyByRename) {
  TempDir dir;
  const fs::path p = dir.path() / "a.txt";
  std::ofstream(p) << "old";
  ASSERT_TRUE(export_file_write(p, "new"));
  EXPECT_EQ(slurp(p), "new");
  // One entry means the temporary file became a.txt and no second name was left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  // A folder in the way: the rename fails, the temporary file goes.
  fs::create_directory(dir.path() / "d");
  std::ofstream(dir.path() / "d" / "inner") << "x";
  EXPECT_EQ(export_file_write(dir.path() / "d", "x").error().code(), ErrorCode::io);
  // The two entries are a.txt and d. The iterator does not descend, so d/inner is not counted.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace quillory
