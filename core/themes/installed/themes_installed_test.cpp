/*
 * Builds theme folders in a temporary directory and checks what the listing, the single read and
 * the naming of ids make of them. Packages go in through the installer, while legacy and faulty
 * folders are written by hand, one for each refusal under test. The first test compares both lists
 * whole and in order, so a folder added to its setup also needs an expectation, unless it is a
 * kind the listing drops silently. The second takes one themes folder through several states, so
 * its steps cannot be reordered.
 */
#include "core/themes/installed/themes_installed.h"

#include <gtest/gtest.h>

#include "core/themes/ops/theme_install.h"
#include "core/themes/ops/theme_ops_test_support.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;
using theme_ops_fixtures::package;
using theme_ops_fixtures::TempDir;
using theme_ops_fixtures::write_file;

// The selector is scoped to old-ink alone. The other folders given this sheet are refused or
// dropped for their names, before the sheet is looked at.
constexpr const char* kLegacyCss = "[data-theme=\"old-ink\"]{--ground:#fff;--ink:#000}";

std::vector<std::string> ids(const InstalledThemes& list) {
  std::vector<std::string> out;
  for (const auto& t : list.themes) out.push_back(t.id);
  return out;
}

TEST(ThemesInstalled, ListsPackagesAndLegacyFoldersAndSaysWhatItSkipped) {
  TempDir dir;
  const fs::path themes = dir.path() / "themes";
  // Installed out of order on purpose, so that the expected a-b, a1, night shows the sorting at
  // work.
  ASSERT_TRUE(core_theme_install(themes, package("night"), ThemeCollisionPolicy::reject));
  ASSERT_TRUE(core_theme_install(themes, package("a-b"), ThemeCollisionPolicy::reject));
  ASSERT_TRUE(core_theme_install(themes, package("a1"), ThemeCollisionPolicy::reject));
  write_file(themes / "old-ink" / "theme.css", kLegacyCss);
  write_file(themes / "zine" / "theme.css", kLegacyCss);
  write_file(themes / "polaroid" / "theme.css", kLegacyCss);
  write_file(themes / "Bad_Name" / "theme.css", kLegacyCss);
  write_file(themes / "empty" / "notes.txt", "");
  fs::create_directories(themes / "dir-css" / "theme.css");  // there, but no sheet to read
  // This folder, notes.txt and the linked directory below appear in neither expected list: they
  // are filtered out before inspection, not reported as skipped.
  write_file(themes / ".theme-stage-x1" / "theme.css", kLegacyCss);
  write_file(themes / "notes.txt", "");
  // One byte more than 256 * 1024 = 262144. The sheet is blank, so its size is the only ground for
  // refusing it.
  write_file(themes / "big" / "theme.css", std::string(262145, ' '));
  write_file(themes / (std::string("bad\xff") + "name") / "theme.css", kLegacyCss);
  fs::create_directory_symlink(themes / "night", themes / "linked");
  // A legacy sheet kept elsewhere and linked in is read; a package holds no
  // link.
  const std::string kept_css = "[data-theme=\"linked-ink\"]{--ground:#123}";
  write_file(dir.path() / "kept" / "theme.css", kept_css);
  fs::create_directories(themes / "linked-ink");
  fs::create_symlink(dir.path() / "kept" / "theme.css", themes / "linked-ink" / "theme.css");
  fs::create_directories(themes / "linked-pack");
  // The theme.json makes this folder a package, so the linked theme.css that is allowed in
  // linked-ink is refused here.
  write_file(themes / "linked-pack" / "theme.json", theme_manifest_write_json(package("linked-pack").manifest));
  write_file(dir.path() / "kept" / "pack.css", package().css);
  fs::create_symlink(dir.path() / "kept" / "pack.css", themes / "linked-pack" / "theme.css");
  fs::create_directories(themes / "moved");
  // The manifest says night-2 while the folder is called moved, which is the mismatch under test.
  write_file(themes / "moved" / "theme.json", theme_manifest_write_json(package("night-2").manifest));
  write_file(themes / "moved" / "theme.css", package().css);

  const InstalledThemes list = themes_list_installed(themes);
  // The checks below index into this order: 2 is linked-ink, 3 is night and 4 is old-ink. A theme
  // that sorts earlier would shift them.
  EXPECT_EQ(ids(list), (std::vector<std::string>{"a-b", "a1", "linked-ink", "night", "old-ink"}));
  EXPECT_TRUE(list.themes[2].legacy);
  EXPECT_EQ(list.themes[2].css, kept_css);
  EXPECT_TRUE(list.themes[4].legacy);
  EXPECT_EQ(list.themes[4].name, "Old Ink");
  EXPECT_EQ(list.themes[4].ground.light, "#fff");
  EXPECT_FALSE(list.themes[3].legacy);
  EXPECT_EQ(list.themes[3].metadata->id, "night");

  const std::string invalid =
      "a theme folder's name is its id, so it may only use lower-case letters, digits and dashes, and has to start "
      "with a letter and be no longer than 40 characters.";
  std::vector<std::pair<std::string, std::string>> skipped;
  for (const auto& s : list.skipped) skipped.emplace_back(s.id, s.problem);
  EXPECT_EQ(skipped, (std::vector<std::pair<std::string, std::string>>{
                         {"Bad_Name", invalid},
                         {"bad\xEF\xBF\xBDname", invalid},
                         {"big", "theme.css is 256 KB, and a theme's CSS has to be under 256 KB."},
                         {"dir-css", "theme.css could not be read."},
                         {"empty", "there is no theme.css in this folder."},
                         {"linked-pack", "Theme packages cannot contain reparse points."},
                         {"moved", "theme.json id does not match its folder."},
                         {"polaroid", "Quillory reads polaroid as its theme snapshot. Give this folder another name."},
                         {"zine", "Quillory ships a theme called zine. Give this folder another name."},
                     }));
}

TEST(ThemesInstalled, AnUnfinishedOperationIsSettledFirstAndADamagedJournalReported) {
  TempDir dir;
  const fs::path themes = dir.path() / "themes";
  EXPECT_TRUE(themes_list_installed(themes).themes.empty());
  // Listing a themes folder that does not exist gives an empty list and must not create it.
  EXPECT_FALSE(fs::exists(themes));
  ASSERT_TRUE(core_theme_install(themes, package(), ThemeCollisionPolicy::reject));
  // Imitates an operation that stopped halfway: night sits under its backup name, and the journal
  // written next carries the same nonce as that name. The read succeeds only if recovery puts the
  // folder back first.
  fs::rename(themes / "night", themes / ".theme-backup-01HV5ZQ9J6R3W8XK2M4N7P0T1S");
  write_file(themes / ".theme-transaction.json", R"({"id":"night","nonce":"01HV5ZQ9J6R3W8XK2M4N7P0T1S","remove":false})");
  ASSERT_TRUE(theme_entry_read(themes, "night"));
  // A journal that is not complete JSON blocks everything: night is in place again by now, yet
  // neither the listing nor the read returns it.
  write_file(themes / ".theme-transaction.json", "{");
  const InstalledThemes list = themes_list_installed(themes);
  EXPECT_TRUE(list.themes.empty());
  ASSERT_EQ(list.skipped.size(), 1u);
  EXPECT_EQ(list.skipped[0].id, "themes");
  EXPECT_EQ(list.skipped[0].problem, "The theme transaction journal is damaged. Existing themes were left unchanged.");
  EXPECT_FALSE(theme_entry_read(themes, "night"));
}

TEST(ThemesInstalled, NamesFromIds) {
  EXPECT_EQ(theme_name_from_id("night"), "Night");
  EXPECT_EQ(theme_name_from_id("dark-ink"), "Dark Ink");
  EXPECT_EQ(theme_name_from_id("ocean-mist-2"), "Ocean Mist 2");
  EXPECT_EQ(theme_name_from_id("a--b"), "A B");
}

}  // namespace
}  // namespace quillory
