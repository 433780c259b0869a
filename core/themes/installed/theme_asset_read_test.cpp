/*
 * Reads assets from a theme installed in a temporary folder and compares bytes, content type or
 * refusal sentence. The shared struct installs the theme and adds one asset of each form, and the
 * refusal test then damages that setup step by step before running its table. Since
 * theme_asset_read stops at the first rule that fails, the sentences also pin the order of its
 * checks.
 */
#include "core/themes/installed/theme_asset_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/themes/ops/theme_install.h"
#include "core/themes/ops/theme_ops_test_support.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;
using theme_ops_fixtures::message_of;
using theme_ops_fixtures::package;
using theme_ops_fixtures::TempDir;
using theme_ops_fixtures::write_file;

// An installed theme "night" with a picture of each kind and a font, plus
// the hostile neighbours the table below asks for.
struct Installed {
  // Must stay above themes, whose initialiser uses it.
  TempDir dir;
  fs::path themes = dir.path() / "themes";
  Installed() {
    // An EXPECT is used because GoogleTest's ASSERT macros return from the function, which a
    // constructor does not allow.
    EXPECT_TRUE(core_theme_install(themes, package("night"), ThemeCollisionPolicy::reject));
    // These files are written straight into the installed folder, past the installer.
    write_file(themes / "night" / "preview.png", theme_fixtures::png(4, 4));
    write_file(themes / "night" / "images" / "grain.webp", theme_fixtures::webp(2, 2));
    write_file(themes / "night" / "fonts" / "hand.woff2", theme_fixtures::font());
  }
};

TEST(ThemeAssetRead, AnswersTheBytesAndTheirTypeForEachAssetForm) {
  Installed f;
  const struct {
    const char* asset;
    const char* type;
  } cases[] = {{"images/bg.png", "image/png"},
               {"images/grain.webp", "image/webp"},
               {"fonts/hand.woff2", "font/woff2"},
               {"preview.png", "image/png"}};
  for (const auto& c : cases) {
    const auto read = theme_asset_read(f.themes, "night", c.asset);
    ASSERT_TRUE(read) << c.asset << ": " << message_of(read);
    EXPECT_EQ(read->content_type, c.type) << c.asset;
    // The expected bytes come from the file on disk, so the fixture pictures need not be repeated
    // in the table.
    EXPECT_EQ(read->bytes, theme_ops_fixtures::read_file(f.themes / "night" / c.asset)) << c.asset;
  }
}

TEST(ThemeAssetRead, RefusesWithTheSentenceOfTheFirstFailedRule) {
  Installed f;
  const fs::path night = f.themes / "night";
  // A built-in id with a real folder, a folder whose manifest names another
  // theme, links at every level, a FIFO named like an asset, bytes of the
  // wrong kind and a picture one byte over its limit.
  write_file(f.themes / "basic" / "preview.png", theme_fixtures::png(1, 1));
  // Installed properly under its own id first, then given the manifest of "night", so the identity
  // check is the only rule it breaks.
  ASSERT_TRUE(core_theme_install(f.themes, package("moved"), ThemeCollisionPolicy::reject));
  write_file(f.themes / "moved" / "theme.json", theme_manifest_write_json(package("night").manifest));
  fs::create_directory_symlink(night, f.themes / "alias");
  // The link stays inside the theme's own images folder, so its resolved path passes containment;
  // the refusal has to come from opening the file without following links.
  fs::create_symlink(night / "images" / "bg.png", night / "images" / "link.png");
  fs::create_directories(f.dir.path() / "elsewhere");
  // The real fonts folder moves out of the theme and a link takes its place, so the request
  // reaches a linked asset folder whose font does exist.
  fs::rename(night / "fonts", f.dir.path() / "elsewhere" / "fonts");
  fs::create_directory_symlink(f.dir.path() / "elsewhere" / "fonts", night / "fonts");
  // A FIFO passes the name rule and resolves as a path, so its kind is only found out at the read.
  ASSERT_EQ(::mkfifo((night / "images" / "pipe.png").c_str(), 0600), 0);
  // A valid WebP picture under a .png name, which only the content check can catch.
  write_file(night / "images" / "fake.png", theme_fixtures::webp(2, 2));
  write_file(night / "images" / "huge.png", theme_fixtures::png_of_size(kThemeMaxPictureBytes + 1));
  // This folder has a style sheet and a preview but no theme.json, so its existing preview is
  // refused at the manifest read.
  write_file(f.themes / "old" / "theme.css", "[data-theme=\"old\"]{--ground:#fff}");
  write_file(f.themes / "old" / "preview.png", theme_fixtures::png(1, 1));

  const std::string invalid = "Invalid theme asset.";
  const std::string reparse = "Theme packages cannot contain reparse points.";
  // The first seven rows after the reserved and malformed ids onward test names alone or with one
  // fault on disk; the id and asset are printed with a failure to tell the rows apart.
  const struct {
    const char* id;
    const char* asset;
    std::string sentence;
  } cases[] = {
      {"basic", "preview.png", invalid},
      {"polaroid", "preview.png", invalid},
      {"Night", "preview.png", invalid},
      {"night", "theme.css", invalid},
      {"night", "theme.json", invalid},
      {"night", "images/../preview.png", invalid},
      {"night", "images/Grain.png", invalid},
      {"night", "images/sub/bg.png", invalid},
      {"moved", "images/bg.png", "Theme identity does not match its folder."},
      {"alias", "images/bg.png", reparse},
      {"night", "images/link.png", reparse},
      {"night", "fonts/hand.woff2", reparse},
      {"night", "images/pipe.png", "Theme packages must contain regular files and folders."},
      {"night", "images/fake.png", "images/fake.png is not the image type its name claims."},
      {"night", "images/huge.png", "A package file exceeds its size limit."},
      {"night", "images/none.png", "Theme asset is unavailable."},
      {"old", "preview.png", "A package file could not be read."},
      {"gone", "preview.png", "A package file could not be read."},
  };
  for (const auto& c : cases) {
    const auto read = theme_asset_read(f.themes, c.id, c.asset);
    EXPECT_EQ(message_of(read), c.sentence) << c.id << "/" << c.asset;
  }
}

// The same id and asset are served when asked for through the real folder, so the link in place of
// the themes folder is the only cause of the refusal.
TEST(ThemeAssetRead, ALinkedThemesFolderServesNothing) {
  Installed f;
  const fs::path linked = f.dir.path() / "linked-themes";
  fs::create_directory_symlink(f.themes, linked);
  EXPECT_EQ(message_of(theme_asset_read(linked, "night", "images/bg.png")),
            "Theme packages cannot contain reparse points.");
}

}  // namespace
}  // namespace quillory
