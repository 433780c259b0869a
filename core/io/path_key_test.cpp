/*
 * Checks path keys against real files and links in a temporary folder, and against paths that do
 * not resolve.
 */
#include "core/io/path_key.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>


namespace quillory {
namespace {

namespace fs = std::filesystem;

struct Folder {
  fs::path path;
  Folder() {
    // mkdtemp needs the six trailing X's and overwrites them in place, so the pattern must be a
    // writable string.
    std::string pattern = (fs::temp_directory_path() / "quillory-key-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~Folder() {
    // The error_code overload reports a failed removal without throwing from the destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

TEST(FilePathKey, CanonicalWhenItResolvesElseAsGiven) {
  Folder dir;
  std::ofstream(dir.path / "Notes.txt") << "x";
  fs::create_symlink(dir.path / "Notes.txt", dir.path / "link.txt");
  const std::string key = file_path_key(dir.path / "Notes.txt");
  EXPECT_EQ(file_path_key(dir.path / "link.txt"), key);
  EXPECT_EQ(file_path_key(dir.path / "." / "Notes.txt"), key);
  EXPECT_NE(file_path_key(dir.path / "notes.txt"), key);  // case is kept
  EXPECT_EQ(file_path_key("/no/such/file.txt"), "/no/such/file.txt");
  // The single byte FF becomes the three bytes of U+FFFD.
  EXPECT_EQ(file_path_key("/no/\xFF.txt"), "/no/\xEF\xBF\xBD.txt");
}

}  // namespace
}  // namespace quillory
