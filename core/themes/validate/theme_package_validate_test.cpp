/*
 * Checks the package validation by the sentence it returns, changing a passing fixture package one
 * step at a time. Each refusal test relies on the package still passing the earlier checks, so the
 * expected sentence also pins the place of a check in the order. Size limits are tried at the
 * exact boundary and one byte past it. The built-in themes are then run through the same
 * validation to show which changes keep a copy exempt from the contract and which end the
 * exemption.
 */
#include "core/themes/validate/theme_package_validate.h"

#include <gtest/gtest.h>

#include "core/themes/ids/theme_ids.h"
#include "core/themes/builtin/builtin_themes.h"
#include "core/themes/contract/theme_contract.h"
#include "core/themes/contrast/theme_contrast.h"
#include "core/themes/css/theme_css_compile.h"
#include "core/themes/css/theme_css_rename.h"
#include "core/themes/package/theme_fixtures_test_support.h"
#include "core/themes/package/theme_manifest_rules.h"

namespace quillory {
namespace {

// A package that passes: black ink on white, one picture.
ThemePackage passing_package() { return theme_fixtures::passing_package("night"); }

// Success becomes an empty string, so comparing with "" asserts that the package passes.
std::string message(const ThemePackage& p) {
  auto r = theme_package_validate(p);
  return r ? std::string() : r.error().detail();
}

TEST(ThemePackageValidate, YieldsTokenBlocksAndCompiledSheet) {
  ThemePackage p = passing_package();
  // A minimal PNG is enough for the order checks below; real pictures are
  // the asset check's own tests.
  p.assets["images/bg.png"] = std::string("\x89PNG\r\n\x1a\n", 8);
  EXPECT_EQ(message(p), "images/bg.png is damaged or exceeds 4096 \u00d7 4096 pixels.");
  // Without the asset the sheet still names a picture the package no longer holds, so the refusal
  // moves from the asset check to the CSS.
  p.assets.clear();
  EXPECT_EQ(message(p), "A CSS image URL must name one of this package's images/.");
  // This sheet names no picture, so the package passes with no assets at all.
  p.css = "[data-theme=\"night\"] .toolbar{border:1px solid red}";
  auto theme = theme_package_validate(p);
  ASSERT_TRUE(theme.has_value()) << theme.error().detail();
  EXPECT_EQ(theme->ground_light, "#fff");
  EXPECT_EQ(theme->ground_dark, "#fff");
  // Both ends of the result are pinned: the token blocks come first, and this simple rule leaves
  // the compile unchanged.
  EXPECT_TRUE(theme->css.starts_with(theme_tokens_css(p.manifest)));
  EXPECT_TRUE(theme->css.ends_with("[data-theme=\"night\"] .toolbar{border:1px solid red}"));
}

TEST(ThemePackageValidate, OrderOfChecks) {
  struct Case {
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*change)(ThemePackage&);
    std::string_view message;
  };
  // The rows follow the order of the checks. 262145 is 256 × 1024 + 1, one byte over the sheet
  // limit. The row with the .card selector also turns the ink white on a white ground; its
  // sentence shows that the contract is checked before contrast. In the last row #ccc has a
  // relative luminance of about 0.604, so against white the ratio is 1.05 / 0.654, or 1.61.
  const Case cases[] = {
      {[](ThemePackage& p) { p.manifest.schema_version = 0; }, "theme.json schemaVersion must be 1."},
      {[](ThemePackage& p) {
         // At 1400 characters each, 47 such values already pass 64 KB.
         for (auto& [name, value] : p.manifest.tokens.light) {
           if (name != "--ink" && name != "--ground") value = std::string(1400, 'x');
         }
       },
       "theme.json exceeds 64 KB."},
      {[](ThemePackage& p) { p.css = std::string(262145, ' '); }, "theme.css exceeds 256 KB."},
      {[](ThemePackage& p) {
         // The contents are not pictures, yet the count is what gets reported, because it is
         // tested before any asset is looked at.
         for (int i = 0; i < 129; ++i) p.assets["images/x" + std::to_string(i) + ".png"] = "not a picture";
       },
       "A theme may contain at most 128 assets."},
      {[](ThemePackage& p) { p.css = ".card{color:red}"; p.manifest.tokens.light["--ink"] = "#fff"; },
       "Every selector must stay inside the theme's fixed structural slots."},
      {[](ThemePackage& p) { p.manifest.tokens.light["--ink-3"] = "#ccc"; },
       "light mode: --ink-3 on --ground \u2014 1.61:1; needs 4.5:1. Plus 11 more contrast checks."},
  };
  for (const Case& c : cases) {
    ThemePackage p = passing_package();
    // Set before the change runs, so that a case which replaces the sheet has the last word.
    p.css = "[data-theme=\"night\"] .toolbar{border:0}";
    c.change(p);
    EXPECT_EQ(message(p), c.message);
  }
}

TEST(ThemePackageValidate, ExpandedSizeCountsTheEncodedManifest) {
  ThemePackage p = passing_package();
  p.css = "[data-theme=\"night\"] .toolbar{border:0}";
  // The manifest and the sheet use up part of the 32 MB, so the last picture is made smaller by
  // exactly this much: base + 3 × 8388608 + (8388608 - base) = 33554432, which passes because only
  // a larger total is refused.
  const std::size_t base = theme_manifest_write_json(p.manifest).size() + p.css.size();
  const std::string full = theme_fixtures::png_of_size(8388608);
  for (int i = 0; i < 3; ++i) p.assets["images/p" + std::to_string(i) + ".png"] = full;
  p.assets["images/p3.png"] = theme_fixtures::png_of_size(8388608 - base);
  EXPECT_EQ(message(p), "");
  p.assets["images/p3.png"] = theme_fixtures::png_of_size(8388608 - base + 1);
  EXPECT_EQ(message(p), "The expanded theme package exceeds 32 MB.");
  // The size rule stops at the asset that crosses it, before its content.
  p.assets["images/p3.png"] = std::string(8388608 - base + 1, 'x');
  EXPECT_EQ(message(p), "The expanded theme package exceeds 32 MB.");
}

TEST(ThemePackageValidate, BuiltinCopiesAreExemptFromTheContract) {
  // The copies' sheets hold @font-face rules the contract refuses; the
  // copies pass every other check with their own tokens, in both modes, so
  // any built-in can be exported and imported back.
  const ThemeTokens passing = passing_package().manifest.tokens;
  for (const std::string_view id : kBuiltinThemeIds) {
    auto copy = builtin_theme_package(id);
    ASSERT_TRUE(copy.has_value()) << id;
    // Shows that the exemption matters: without it the contract would refuse this very package.
    EXPECT_FALSE(theme_contract_check(id, copy->css, copy->assets).has_value()) << id;
    // Run apart from the validation so that each failing pair is reported on its own line, not
    // folded into one message.
    for (const ContrastFailure& f : theme_contrast_check(id, theme_tokens_css(copy->manifest) + copy->css)) {
      ADD_FAILURE() << id << " " << f.mode << ": " << f.label << " " << f.ratio.value_or(0) << " < " << f.threshold
                    << " " << f.reason.value_or("");
    }
    auto theme = theme_package_validate(*copy);
    EXPECT_TRUE(theme.has_value()) << id << ": " << (theme ? "" : theme.error().detail());
    EXPECT_TRUE(theme_css_compile_assets(id, copy->css).has_value()) << id;
  }
  ThemePackage basic = *builtin_theme_package("basic");
  // Other tokens do not end the exemption, as the sheet's @font-face rules would otherwise be
  // refused here.
  basic.manifest.tokens = passing;
  EXPECT_TRUE(theme_package_validate(basic).has_value());
  ThemePackage moved = *builtin_theme_package("basic");
  moved.manifest.tokens = passing;
  moved.manifest.id = "my-basic";
  // The id and the sheet's references to it change together; the renamed package still counts as a
  // copy.
  moved.css = *theme_css_rename(moved.css, "basic", "my-basic", false);
  auto theme = theme_package_validate(moved);
  ASSERT_TRUE(theme.has_value());
  // Asset URLs in the compiled sheet carry the new id, so they point at the renamed theme's own
  // files.
  EXPECT_NE(theme->css.find("url(\"quillory-theme-asset:my-basic/fonts/"), std::string::npos);
  ThemePackage edited = moved;
  // One added rule makes it an ordinary package. The sentence names the @font-face rule, not the
  // added one, because the contract now applies to the whole sheet.
  edited.css += "\n[data-theme=\"my-basic\"] .toolbar{display:none}";
  EXPECT_EQ(message(edited), "Unsupported @font-face descriptor.");
  // The sheet is untouched here, so losing a single asset is enough to end the exemption.
  moved.assets.erase(moved.assets.begin());
  EXPECT_EQ(message(moved), "Unsupported @font-face descriptor.");
}

}  // namespace
}  // namespace quillory
