#include "core/themes/installed/theme_shown_name.h"

#include <gtest/gtest.h>

#include "core/text/unicode.h"
#include "core/themes/ops/theme_install.h"
#include "core/themes/ops/theme_ops_test_support.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;
using theme_ops_fixtures::package;
using theme_ops_fixtures::TempDir;
using theme_ops_fixtures::write_file;

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(ThemeShownName, AShownNameTakesTheFirstFreeCopyName) {
  struct Case {
    std::string name;
    std::set<std::string, std::less<>> shown;
    std::string want;
  };
  const Case cases[] = {
      {"Ocean", {"Basic"}, "Ocean"},
      {"Basic", {"Basic"}, "Basic copy"},
      {"  Basic ", {"Basic"}, "Basic copy"},  // read as the tile shows it
      {"basic", {"Basic"}, "basic"},
      {"Basic", {"Basic", "Basic copy"}, "Basic copy 2"},
      {"Basic", {"Basic", "Basic copy", "Basic copy 2", "Basic copy 4"}, "Basic copy 3"},
      {"Basic copy", {"Basic copy"}, "Basic copy copy"},
      // Cut to stay within 80 characters, counted as characters, not bytes.
      {repeat("é", 80), {repeat("é", 80)}, repeat("é", 75) + " copy"},
      {repeat("é", 80), {repeat("é", 80), repeat("é", 75) + " copy"}, repeat("é", 73) + " copy 2"},
      // A cut that ends in a space drops it.
      {repeat("a", 74) + " bbbbb", {repeat("a", 74) + " bbbbb"}, repeat("a", 74) + " copy"},
  };
  for (const Case& c : cases) {
    const std::string got = theme_copy_name(c.name, c.shown);
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_LE(text_scalar_count(got), 80u) << c.name;
  }
}

// An imported copy of a built-in or of an installed theme reads apart from
// it; a theme that replaces another keeps its name.
TEST(ThemeShownName, InstallNamesAvoidTheBuiltInsAndTheOtherInstalledThemes) {
  TempDir dir;
  const fs::path themes = dir.path() / "themes";
  ThemePackage paper = package("paper");
  paper.manifest.name = "Paper";
  ASSERT_TRUE(core_theme_install(themes, paper, ThemeCollisionPolicy::reject));
  write_file(themes / "old-ink" / "theme.css", "[data-theme=\"old-ink\"]{--ground:#fff;--ink:#000}");

  EXPECT_EQ(theme_install_name(themes, "Basic", std::nullopt), "Basic copy");
  EXPECT_EQ(theme_install_name(themes, "Legal pad", std::nullopt), "Legal pad copy");
  EXPECT_EQ(theme_install_name(themes, "Paper", std::nullopt), "Paper copy");
  EXPECT_EQ(theme_install_name(themes, "Paper", "paper"), "Paper");
  EXPECT_EQ(theme_install_name(themes, "Old Ink", std::nullopt), "Old Ink copy");  // a legacy folder's shown name
  EXPECT_EQ(theme_install_name(themes, "Harbour", std::nullopt), "Harbour");
  EXPECT_EQ(theme_install_name(dir.path() / "none", "Paper", std::nullopt), "Paper");
}

}  // namespace
}  // namespace quillory
