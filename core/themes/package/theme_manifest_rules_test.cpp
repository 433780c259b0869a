/*
 * Checks the manifest rules by breaking one valid manifest in many small ways and comparing the
 * exact sentence that comes back. The same fixture is then written as JSON and parsed again, to
 * show that nothing is lost and that size and schema failures are told apart. The CSS writer and
 * the folder filter are called directly, without a checked manifest. A last table covers asset
 * names, whose rule is declared in the package header.
 */
#include "core/themes/package/theme_manifest_rules.h"

#include <gtest/gtest.h>

#include "core/themes/package/theme_package.h"

namespace quillory {
namespace {

// Sits on several limits on purpose: a leap day as the date, an empty description, and a dark map
// with just the required tokens. A rule made stricter at one of these points fails the first
// expectation of the test below.
ThemeManifest valid_manifest() {
  ThemeManifest m{1, "ink", "Ink", "1.0.0", ThemeAuthor{"Ann", std::nullopt, std::nullopt}, "2024-02-29", "", "MIT", {}};
  for (const std::string_view t : kThemeTokenNames) m.tokens.light[std::string(t)] = "#123";
  for (std::size_t i = 0; i < kThemeDarkRequiredTokens; ++i) m.tokens.dark[std::string(kThemeTokenNames[i])] = "#321";
  return m;
}

// Turns success into an empty string, so that passing and failing cases can share one table and
// one comparison.
std::string check_message(const ThemeManifest& m) {
  auto r = theme_manifest_check(m);
  return r ? std::string() : r.error().detail();
}

TEST(ThemeManifestRules, ChecksInOrderWithTheirSentences) {
  EXPECT_EQ(check_message(valid_manifest()), "");
  struct Case {
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(ThemeManifest&);
    std::string_view message;
  };
  // An empty message marks a change that must still pass. These rows pin the accepted side of a
  // limit, such as an email of 254 characters next to the refused one of 255.
  const Case cases[] = {
      {[](ThemeManifest& m) { m.schema_version = 2; }, "theme.json schemaVersion must be 1."},
      {[](ThemeManifest& m) { m.id = "Ink"; }, "theme.json id must be a valid theme id."},
      {[](ThemeManifest& m) { m.name = "   "; }, "theme.json name must be nonempty and at most 80 characters of text."},
      {[](ThemeManifest& m) { m.name = "a\rb"; }, "theme.json name must be nonempty and at most 80 characters of text."},
      {[](ThemeManifest& m) { m.author.name = ""; }, "theme.json author.name must be nonempty and at most 80 characters of text."},
      {[](ThemeManifest& m) { m.version = std::string(41, 'v'); }, "theme.json version must be nonempty and at most 40 characters of text."},
      {[](ThemeManifest& m) { m.description = "\x7f"; }, "theme.json description must be at most 2000 characters of text."},
      {[](ThemeManifest& m) { m.license = "\t"; }, "theme.json license must be nonempty and at most 200 characters of text."},
      {[](ThemeManifest& m) { m.author.email = std::string(255, 'e'); }, "theme.json author.email must be at most 254 characters of text."},
      {[](ThemeManifest& m) { m.author.email = std::string(253, 'e') + " "; }, ""},
      {[](ThemeManifest& m) { m.author.email = ""; }, ""},
      {[](ThemeManifest& m) { m.author.website = "\xc2\x85"; }, "theme.json author.website must be at most 2048 characters of text."},
      {[](ThemeManifest& m) { m.author.website = "a\xc2\xa0\tb\n"; }, ""},
      {[](ThemeManifest& m) { m.date = "2023-02-29"; }, "theme.json date must be a real date in YYYY-MM-DD form."},
      {[](ThemeManifest& m) { m.date = "2024-2-29"; }, "theme.json date must be a real date in YYYY-MM-DD form."},
      {[](ThemeManifest& m) { m.date = "2024-02-30"; }, "theme.json date must be a real date in YYYY-MM-DD form."},
      {[](ThemeManifest& m) { m.date = "2000-02-29"; }, ""},
      {[](ThemeManifest& m) { m.date = "1900-02-29"; }, "theme.json date must be a real date in YYYY-MM-DD form."},
      {[](ThemeManifest& m) {
         // Two faults at once: the missing token must be reported, not the unknown one, which
         // fixes the order of the two checks.
         m.tokens.light.erase("--ground");
         m.tokens.light["--zzz"] = "x";
       },
       "theme.json light tokens are missing --ground."},
      {[](ThemeManifest& m) { m.tokens.dark.erase("--ink-3"); }, "theme.json dark tokens are missing --ink-3."},
      {[](ThemeManifest& m) { m.tokens.dark["--card-bg"] = "#fff"; }, "theme.json contains an unknown token: --card-bg."},
      {[](ThemeManifest& m) { m.tokens.light["--ink"] = "red !important"; }, "theme.json has an invalid value for --ink."},
      {[](ThemeManifest& m) { m.tokens.light["--ink"] = std::string(2049, 'a'); }, "theme.json has an invalid value for --ink."},
      {[](ThemeManifest& m) { m.tokens.light["--ink"] = ""; }, "theme.json has an invalid value for --ink."},
      {[](ThemeManifest& m) { m.tokens.light["--ink"] = std::string("a\0b", 3); }, "theme.json has an invalid value for --ink."},
      {[](ThemeManifest& m) { m.tokens.light["--ink"] = "attr(x)"; }, "unsupported CSS value or asset function."},
      {[](ThemeManifest& m) { m.tokens.light["--ink"] = "url(images/a.png)"; }, "--ink must be a token value, not an asset URL."},
  };
  for (const Case& c : cases) {
    // A fresh manifest for each case keeps one change from leaking into the next.
    ThemeManifest m = valid_manifest();
    c.change(m);
    EXPECT_EQ(check_message(m), c.message);
  }
  // Characters, not bytes: 80 two-byte letters pass.
  ThemeManifest wide = valid_manifest();
  wide.name.clear();
  // The name ends up 160 bytes long against a limit of 80, so a count of bytes would refuse it.
  for (int i = 0; i < 80; ++i) wide.name += "\xc3\xa9";
  EXPECT_EQ(check_message(wide), "");
}

TEST(ThemeManifestRules, ParseAndTokenBlocks) {
  const std::string json = theme_manifest_write_json(valid_manifest());
  ASSERT_TRUE(theme_manifest_parse(json).has_value());
  EXPECT_EQ(*theme_manifest_parse(json), valid_manifest());
  // Broken syntax, a wrong top-level type and missing members all end in one sentence; the
  // parser's own reason is not passed on.
  for (const std::string_view bad : {"{", "[]", "{\"schemaVersion\":1}", "null"}) {
    EXPECT_EQ(theme_manifest_parse(bad).error().detail(), "theme.json does not match the theme schema.");
  }
  EXPECT_EQ(theme_manifest_parse(json + " x").error().detail(), "theme.json does not match the theme schema.");
  // Spaces alone are not a manifest either, so getting the size sentence proves that the size is
  // tested before parsing.
  EXPECT_EQ(theme_manifest_parse(std::string(65537, ' ')).error().detail(), "theme.json exceeds 64 KB.");

  ThemeManifest m{};
  m.id = "ink";
  // Inserted with --ink first, yet --ground is expected first, since the map iterates in key
  // order. The dark map stays empty and must still produce its block.
  m.tokens.light = {{"--ink", "#111"}, {"--ground", "#fff"}};
  EXPECT_EQ(theme_tokens_css(m), "[data-theme=\"ink\"]{--ground:#fff;--ink:#111;}\n[data-theme=\"ink\"][data-mode=\"dark\"]{}\n");
  auto text = theme_manifest_text_check("author.email", std::string(255, 'x'), 254, false);
  EXPECT_EQ(text, "theme.json author.email must be at most 254 characters of text.");
  EXPECT_FALSE(theme_folder_entry_is_listed(".theme-stage-x"));
  // The bare prefix is enough to hide a folder; nothing has to follow it.
  EXPECT_FALSE(theme_folder_entry_is_listed(".theme-backup-"));
  EXPECT_TRUE(theme_folder_entry_is_listed("night"));
}

TEST(ThemeAssetNames, PortableNamesOnly) {
  struct Case {
    std::string_view name;
    bool valid;
  };
  // The extension depends on the place: preview.png passes but preview.webp does not, and woff2 is
  // accepted under fonts/ but not under images/. Device names are matched exactly, so con and lpt9
  // fail while com0 passes.
  const Case cases[] = {
      {"preview.png", true},     {"images/com0.png", true},  {"images/a_b-c.webp", true}, {"fonts/x.woff2", true},
      {"images/Logo.png", false}, {"images/a.b.png", false}, {"images/.png", false},       {"images/con.png", false},
      {"images/lpt9.png", false}, {"images/a/b.png", false}, {"fonts/a.ttf", false},       {"preview.webp", false},
      {"images/a.woff2", false},  {"fonts/a.png", false},    {"other/a.png", false},      {"images/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(theme_asset_name_is_valid(c.name), c.valid) << c.name;
  // The 120-byte limit covers the file name without its folder: 116 letters plus ".png" make 120
  // and pass, 117 make 121 and fail.
  EXPECT_TRUE(theme_asset_name_is_valid("images/" + std::string(116, 'a') + ".png"));
  EXPECT_FALSE(theme_asset_name_is_valid("images/" + std::string(117, 'a') + ".png"));
}

}  // namespace
}  // namespace quillory
