#include "core/import/text_file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/store/test_store.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

TEST(TextFileRead, BoundedReadDecodesAFileWithinItsBound) {
  TempDir dir;
  write(dir.path() / "a.txt", "caf\xE9");
  auto r = import_read_text_file_bounded(dir.path() / "a.txt", 5);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(r->text, "caf\xC3\xA9");
  EXPECT_EQ(r->encoding, kEncodingWindows1252);
  // Four bytes on disk, but five once decoded: over a bound of four.
  EXPECT_EQ(import_read_text_file_bounded(dir.path() / "a.txt", 4).error().code(), ErrorCode::import_file);
}

TEST(TextFileRead, RefusedPathsAreImportFile) {
  TempDir dir;
  write(dir.path() / "big.txt", std::string(11, 'x'));
  write(dir.path() / "ok.txt", "fine");
  fs::create_directory(dir.path() / "real");
  write(dir.path() / "real" / "in.txt", "fine");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "via");
  fs::create_symlink(dir.path() / "ok.txt", dir.path() / "link.txt");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  const fs::path refused[] = {
      dir.path() / "big.txt",        // over the bound
      dir.path() / "missing.txt",    // absent
      dir.path() / "real",           // a folder
      dir.path() / "via" / "in.txt", // a link above the file
      dir.path() / "link.txt",       // the file is a link
      dir.path() / "fifo",           // would block
      "/dev/zero",                   // never ends
      "ok.txt",                      // relative
  };
  for (const auto& p : refused) {
    auto r = import_read_text_file_bounded(p, 10);
    ASSERT_FALSE(r) << p;
    EXPECT_EQ(r.error().code(), ErrorCode::import_file) << p;
  }
  EXPECT_TRUE(import_read_text_file_bounded(dir.path() / "ok.txt", 10));
  EXPECT_TRUE(import_read_text_file_bounded(dir.path() / "real" / "in.txt", 10));
}

TEST(TextFileRead, TheWholeReaderTakesRegularFilesOnly) {
  TempDir dir;
  write(dir.path() / "a.txt", std::string("\xFF\xFEh\0", 4));
  auto r = import_read_file_text(dir.path() / "a.txt");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text, "h");
  EXPECT_EQ(r->encoding, kEncodingUtf16Le);
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  for (const fs::path& p : {dir.path() / "fifo", fs::path("/dev/zero"), dir.path()}) {
    EXPECT_EQ(import_read_file_text(p).error().code(), ErrorCode::import_file) << p;
  }
}

// A file over the import's limit is refused by its size alone: a sparse
// one costs nothing to make and would take minutes to read.
TEST(TextFileRead, AFileOverTheImportLimitIsRefusedUnread) {
  TempDir dir;
  const fs::path at_limit = dir.path() / "at.txt";
  const fs::path over = dir.path() / "over.txt";
  write(at_limit, "");
  write(over, "");
  fs::resize_file(at_limit, kImportFileMaxBytes);
  fs::resize_file(over, kImportFileMaxBytes + 1);
  auto opened = import_open_text_file(at_limit);
  ASSERT_TRUE(opened) << opened.error().display();
  EXPECT_EQ(opened->size, kImportFileMaxBytes);
  EXPECT_EQ(import_open_text_file(over).error().code(), ErrorCode::import_file);
  EXPECT_EQ(import_read_file_text(over).error().code(), ErrorCode::import_file);
}

}  // namespace
}  // namespace quillory
