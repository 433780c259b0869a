/*
 * Exercises the export from an installed theme to a file on disk, reading the ZIP back through
 * theme_source_inspect to compare it with the package that went in. The fixture gives each test
 * its own temporary folder with one theme installed, and the tests create the output folder
 * themselves. Refusals are judged by their exact sentence and by comparing the folder tree before
 * and after.
 */
#include "core/themes/export/theme_export.h"

#include <gtest/gtest.h>

#include "core/themes/ops/theme_install.h"
#include "core/themes/ops/theme_ops_test_support.h"
#include "core/themes/zip/theme_source.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;
using theme_ops_fixtures::message_of;
using theme_ops_fixtures::package;
using theme_ops_fixtures::read_file;
using theme_ops_fixtures::TempDir;
using theme_ops_fixtures::tree;
using theme_ops_fixtures::write_file;


class ThemeExport : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
  // installed theme.
  void SetUp() override { ASSERT_TRUE(core_theme_install(themes, package(), ThemeCollisionPolicy::reject)); }
  // Declared before the two paths, which are initialised from it in declaration order.
  TempDir dir;
  fs::path themes = dir.path() / "themes";
  fs::path out = dir.path() / "out";
};

TEST_F(ThemeExport, WritesTheSameBytesEachTimeAndReadsBack) {
  fs::create_directories(out);
  ASSERT_EQ(message_of(core_theme_export(themes, "night", out / "a.zip", std::nullopt)), "");
  ASSERT_EQ(message_of(core_theme_export(themes, "night", out / "b.zip", std::nullopt)), "");
  const std::string a = read_file(out / "a.zip");
  // Equal bytes from two separate exports show that nothing in the ZIP varies from run to run.
  EXPECT_EQ(a, read_file(out / "b.zip"));
  auto back = theme_source_inspect(a);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->manifest, package().manifest);
  EXPECT_EQ(fs::status(out / "a.zip").permissions() & fs::perms::others_write, fs::perms::none);
  // Replacing an existing file leaves no temporary file behind.
  ASSERT_EQ(message_of(core_theme_export(themes, "night", out / "a.zip", theme_fixtures::png(4, 4))), "");
  // The second export to a.zip differs from the first only in the preview passed in, so finding
  // that picture proves the file was replaced.
  EXPECT_EQ(theme_source_inspect(read_file(out / "a.zip"))->assets.at("preview.png"), theme_fixtures::png(4, 4));
  // The two entries are a.zip and b.zip; a leftover temporary file would make three.
  EXPECT_EQ(tree(out).size(), 2u);
}

TEST_F(ThemeExport, BuiltInThemesExportTheirPortableCopy) {
  fs::create_directories(out);
  ASSERT_EQ(message_of(core_theme_export(themes, "basic", out / "basic.zip", std::nullopt)), "");
  auto back = theme_source_inspect(read_file(out / "basic.zip"));
  ASSERT_TRUE(back) << back.error().detail();
  EXPECT_EQ(back->manifest.id, "basic");
}

TEST_F(ThemeExport, RefusalsLeaveTheDestinationAsItWas) {
  fs::create_directories(out);
  write_file(out / "keep.zip", "old");
  struct Case {
    const char* what;
    std::string id;
    fs::path to;
    std::optional<std::string> preview;
    std::string message;
  };
  // Each row is otherwise valid, so that one rule decides it. The big preview is 2097152 + 1 bytes
  // of "x", which is no PNG either, so its sentence also shows that size is tested first. The wide
  // and tall pictures are one pixel over their limits.
  const Case cases[] = {
      {"big preview", "night", out / "keep.zip", std::string(2097153, 'x'), "The theme preview exceeds 2 MB."},
      {"wide preview", "night", out / "keep.zip", theme_fixtures::png(1025, 1),
       "The theme preview must fit inside 1024 \u00d7 512 pixels."},
      {"tall preview", "night", out / "keep.zip", theme_fixtures::png(1, 513),
       "The theme preview must fit inside 1024 \u00d7 512 pixels."},
      {"bad id", "Night", out / "keep.zip", std::nullopt, "Choose a valid theme id."},
      {"missing theme", "dawn", out / "keep.zip", std::nullopt, "A package file could not be read."},
      {"into the themes folder", "night", themes / "night.zip", std::nullopt,
       "Export to a folder outside the installed themes."},
      {"into a theme", "night", themes / "night" / "x.zip", std::nullopt,
       "Export to a folder outside the installed themes."},
      {"no such folder", "night", out / "none" / "x.zip", std::nullopt, "The export folder could not be resolved."},
      {"over a folder", "night", out, std::nullopt, "Theme packages must contain regular files and folders."},
  };
  for (const Case& c : cases) {
    // The snapshot covers the whole temporary folder, so a stray file in the themes folder would
    // show as well as one in the output folder.
    const auto before = tree(dir.path());
    EXPECT_EQ(message_of(core_theme_export(themes, c.id, c.to, c.preview)), c.message) << c.what;
    EXPECT_EQ(tree(dir.path()), before) << c.what;
  }
  // A link as destination is refused, and the file it points to must keep its old content.
  fs::create_symlink(out / "keep.zip", out / "link.zip");
  EXPECT_EQ(message_of(core_theme_export(themes, "night", out / "link.zip", std::nullopt)),
            "Theme packages cannot contain reparse points.");
  EXPECT_EQ(read_file(out / "keep.zip"), "old");
}

}  // namespace
}  // namespace quillory
