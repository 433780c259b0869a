/*
 * Runs export_file_save against a real store and an output folder of its own. Without a session it
 * must replace a file whole and refuse protected places, import sources and folders; with a
 * session it must create new files and nothing else. Refusals are told apart by their message or
 * code, and the files on disk are read back afterwards.
 */
#include "core/export/export_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/backup/backup_settings_ops.h"
#include "core/io/path_key.h"
#include "core/vault/vault_test_fixture.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ExportFileSave : public vault_test::VaultTest {
 protected:
  void SetUp() override {
    VaultTest::SetUp();
    // The process id keeps runs side by side apart; the removal clears what an earlier run with
    // the same id may have left.
    out_ = fs::temp_directory_path() / ("quillory-export-save-" + std::to_string(::getpid()));
    fs::remove_all(out_);
    fs::create_directories(out_);
  }
  void TearDown() override { fs::remove_all(out_); }
  fs::path out_;
};

TEST_F(ExportFileSave, ReplacesTheDestinationWholeAndLeavesNoTemporaryFile) {
  const fs::path dest = out_ / "notes.md";
  std::ofstream(dest) << "old";
  ASSERT_TRUE(export_file_save(store(), dest, "new text", nullptr));
  EXPECT_EQ(read(dest), "new text");
  // A single entry means the temporary file became the destination and nothing else stayed behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 1);
}

TEST_F(ExportFileSave, RefusesProtectedFoldersImportSourcesAndFolders) {
  // Turns each outcome into a string, so an unexpected save shows up as "saved" in the failure
  // text.
  auto refused = [&](const fs::path& p) {
    auto r = export_file_save(store(), p, "x", nullptr);
    return r ? std::string("saved") : r.error().detail();
  };
  EXPECT_EQ(refused(store().data_dir() / "backups" / "x.md"), "Choose a destination outside Quillory data and backup folders.");
  EXPECT_EQ(refused(store().data_dir() / "x.md"), "Choose a destination outside Quillory data and backup folders.");

  ASSERT_TRUE(backup_settings_update(store(), out_.string()));
  const fs::path mirror = backup_mirror_folder_name(store().data_dir(), out_);
  // The destination check resolves the parent folder and would fail with an io error if it were
  // missing, hiding the refusal wanted here.
  fs::create_directories(mirror);
  EXPECT_EQ(refused(mirror / "x.md"), "Choose a destination outside Quillory data and backup folders.");
  // Just this computer's folder inside the mirror location is protected, so its parent still
  // accepts exports.
  EXPECT_EQ(refused(out_ / "beside-the-mirror.md"), "saved");

  const fs::path source = out_ / "source.txt";
  std::ofstream(source) << "imported";
  // The row holds the path in key form, the same form the save looks it up by.
  exec("INSERT INTO import_files (path, mtime, size, imported_at, chunk_count, stack_id) "
       "VALUES (?1, '2026-01-01T00:00:00.000Z', 8, '2026-01-01T00:00:00.000Z', 1, ?2)",
       {file_path_key(source), std::string(notes_test::kStackA)});
  EXPECT_EQ(refused(source), "Choose a new file outside your import sources.");
  EXPECT_EQ(read(source), "imported");

  fs::create_directories(out_ / "folder.md");
  EXPECT_EQ(refused(out_ / "folder.md"), "Choose a regular file.");
}

TEST_F(ExportFileSave, VaultExportsCreateANewFileOnly) {
  const fs::path dest = out_ / "vault.md";
  ASSERT_TRUE(export_file_save(store(), dest, "opened", session_.get()));
  EXPECT_EQ(read(dest), "opened");
  EXPECT_EQ(fs::status(dest).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // Unlike the save without a session, which replaces, a second save to the same path is refused
  // and the first content stays.
  auto again = export_file_save(store(), dest, "second", session_.get());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code(), ErrorCode::io);
  EXPECT_EQ(read(dest), "opened");

  // The session object lives on without its key, and the save must then fail before a file
  // appears.
  vault_session_forget_key(*session_);
  auto locked = export_file_save(store(), out_ / "locked.md", "x", session_.get());
  EXPECT_EQ(locked.error().code(), ErrorCode::vault_locked);
  EXPECT_FALSE(fs::exists(out_ / "locked.md"));
}

}  // namespace
}  // namespace quillory
