/*
 * Checks the id rule against a table of strings, and the installed-folder test against real
 * folders and links built in a temporary directory. The folders are arranged so that an id can
 * fail either by its name or by what lies on disk.
 */
#include "core/themes/ids/theme_ids.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <stdlib.h>

namespace quillory {
namespace {

TEST(ThemeIds, IdRule) {
  struct Case {
    std::string id;
    bool valid;
  };
  // Lengths 40 and 41 sit on either side of the limit, and the last row is a word with accented
  // letters in UTF-8.
  const Case cases[] = {
      {"a", true},          {"basic", true},       {"my-theme-2", true},  {std::string(40, 'a'), true},
      {"", false},          {std::string(41, 'a'), false},               {"2fast", false},
      {"-x", false},        {"x-", false},         {"My", false},         {"a b", false},
      {"a_b", false},       {"a/b", false},        {"a.b", false},        {"\xc3\xa9t\xc3\xa9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(theme_id_is_valid(c.id), c.valid) << c.id;
}

// A folder with a regular theme.css counts, links followed.
TEST(ThemeIds, InstalledFolders) {
  namespace fs = std::filesystem;
  // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string.
  std::string pattern = (fs::temp_directory_path() / "quillory-ids-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  auto sheet = [&](const fs::path& folder) {
    fs::create_directories(folder);
    std::ofstream(folder / "theme.css") << "x";
  };
  sheet(dir / "night");
  // This folder and the polaroid one hold a proper style sheet, so only the reserved-id rule can
  // turn them down.
  sheet(dir / "basic");
  sheet(dir / "polaroid");
  sheet(dir / "outside");
  fs::create_directory_symlink(dir / "outside", dir / "linked");
  fs::create_directories(dir / "css-link");
  fs::create_symlink(dir / "night" / "theme.css", dir / "css-link" / "theme.css");
  fs::create_directories(dir / "empty");
  fs::create_directories(dir / "gone-link");
  // The target does not exist, so the link is there but stat fails on it.
  fs::create_symlink(dir / "nowhere.css", dir / "gone-link" / "theme.css");
  // Here stat succeeds on theme.css, and it is the regular-file test that refuses it.
  fs::create_directories(dir / "folder-css" / "theme.css");
  for (const char* id : {"night", "linked", "css-link"}) EXPECT_TRUE(theme_is_installed(dir, id)) << id;
  for (const char* id : {"basic", "polaroid", "gone-link", "folder-css", "empty", "missing", "../night", "Night"}) {
    EXPECT_FALSE(theme_is_installed(dir, id)) << id;
  }
  EXPECT_TRUE(theme_id_is_reserved("liquidglass"));
  EXPECT_FALSE(theme_id_is_reserved("night"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quillory
