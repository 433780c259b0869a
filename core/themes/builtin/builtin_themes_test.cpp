/*
 * Checks the built-in themes' embedded data, their portable copies, the recognition of copies and
 * the renaming of font families both ways. The recognition test starts from real copies and
 * changes one part at a time to show which parts each recogniser looks at. Fixed counts of faces,
 * licences and table rows pin the embedded data, so a change there needs a change here.
 */
#include "core/themes/builtin/builtin_themes.h"

#include <gtest/gtest.h>

#include "core/text/unicode.h"
#include "core/themes/ids/theme_ids.h"
#include "core/themes/builtin/builtin_theme_data.h"
#include "core/themes/css/theme_css_rename.h"
#include "core/themes/css/theme_css_rules.h"
#include "core/themes/package/theme_manifest_rules.h"

namespace quillory {
namespace {

TEST(BuiltinThemes, SheetsNamesAndFaceTable) {
  ASSERT_EQ(builtin_theme_sheets().size(), kBuiltinThemeIds.size());
  for (std::size_t i = 0; i < kBuiltinThemeIds.size(); ++i) {
    EXPECT_EQ(builtin_theme_sheets()[i].id, kBuiltinThemeIds[i]);
    const auto css = builtin_theme_css(kBuiltinThemeIds[i]);
    ASSERT_TRUE(css.has_value());
    EXPECT_TRUE(css->starts_with("/* ")) << kBuiltinThemeIds[i];
  }
  EXPECT_FALSE(builtin_theme_css("polaroid").has_value());
  EXPECT_FALSE(builtin_theme_css("Basic").has_value());
  EXPECT_EQ(builtin_theme_package("liquidglass").error().detail(), "Unknown built-in theme.");

  EXPECT_EQ(builtin_theme_name("legalpad"), "Legal pad");
  EXPECT_EQ(builtin_theme_name("torn"), "Torn paper");
  EXPECT_EQ(builtin_theme_name("zine"), "Zine");
  EXPECT_EQ(builtin_theme_name(""), "");
  EXPECT_EQ(builtin_theme_name("9x"), "9x");

  ASSERT_EQ(builtin_font_faces().size(), 79u);
  EXPECT_EQ(builtin_font_faces()[0].file, "inter-cyrillic-ext-400-normal.woff2");
  EXPECT_EQ(builtin_font_faces()[0].descriptors,
            "font-style: normal; font-display: swap; font-weight: 400; unicode-range: "
            "U+0460-052F,U+1C80-1C8A,U+20B4,U+2DE0-2DFF,U+A640-A69F,U+FE2E-FE2F;");
  EXPECT_EQ(builtin_font_faces()[78].file, "fredoka-latin-ext-600-normal.woff2");
  for (const BuiltinFontFace& face : builtin_font_faces()) {
    EXPECT_TRUE(face.data.starts_with("wOF2")) << face.file;
    // This face has no unicode-range, so its descriptors end after the weight.
    if (face.file == "kalam-latin-700-normal.woff2") {
      EXPECT_EQ(face.descriptors, "font-style: normal; font-display: swap; font-weight: 700;");
    }
  }
  ASSERT_EQ(builtin_font_licenses().size(), 14u);
  for (const BuiltinFontLicense& license : builtin_font_licenses()) EXPECT_GT(license.text.size(), 1000u);
}

// Makes a copy of every built-in and checks what holds for all of them, then exact values for
// basic and for a small hand-written sheet.
TEST(BuiltinThemes, PortableCopies) {
  for (const std::string_view id : kBuiltinThemeIds) {
    auto copy = builtin_theme_package(id);
    ASSERT_TRUE(copy.has_value()) << id;
    // The streamed message calls error(), which works because it is evaluated only when the check
    // fails.
    EXPECT_TRUE(theme_manifest_check(copy->manifest).has_value()) << id << ": " << theme_manifest_check(copy->manifest).error().detail();
    EXPECT_FALSE(copy->assets.empty()) << id;
    // The tokens travel in the manifest: no rule of the copy states one, and
    // what is left on the theme's own selectors is its private tokens.
    auto rules = theme_css_parse_rules_lenient(copy->css);
    ASSERT_TRUE(rules.has_value()) << id;
    for (const ThemeCssRule& rule : *rules) {
      for (const ThemeCssDeclaration& d : rule.declarations) {
        // A space in the prelude means a descendant selector, such as a card inside the theme, so
        // only rules on the theme's own element are tested.
        if (rule.prelude.starts_with("[data-theme=\"" + std::string(id) + "\"]") && rule.prelude.find(' ') == std::string::npos) {
          EXPECT_FALSE(theme_token_is_known(d.name)) << id << ": " << rule.prelude << " " << d.name;
        }
      }
    }
    EXPECT_NE(copy->css.find("/* Font license: jetbrains-mono\n"), std::string::npos) << id;
    // The last significant token ends the sheet, a sheet of tokens only too.
    ASSERT_FALSE(copy->css.empty()) << id;
    // Equal sizes mean that the trim found no white space at either end.
    EXPECT_TRUE(text_trim_white_space(copy->css).size() == copy->css.size()) << id;
  }
  auto basic = builtin_theme_package("basic");
  ASSERT_TRUE(basic.has_value());
  EXPECT_TRUE(basic->css.starts_with(
      "@font-face{font-family:\"basic-inter\";font-style: normal; font-display: swap; font-weight: 400; unicode-range: "
      "U+0460-052F,U+1C80-1C8A,U+20B4,U+2DE0-2DFF,U+A640-A69F,U+FE2E-FE2F; "
      "src:url(\"fonts/inter-cyrillic-ext-400-normal.woff2\") format(\"woff2\");}\n"));
  EXPECT_EQ(basic->assets.size(), 42u);  // Inter's 30 faces and JetBrains Mono's 12
  EXPECT_EQ(basic->manifest.name, "Basic");
  EXPECT_EQ(basic->manifest.author.name, "Tallowmere");
  EXPECT_EQ(basic->manifest.description, "A portable copy of the Quillory basic theme.");
  EXPECT_TRUE(basic->manifest.tokens.light.at("--font-mono").starts_with("\"basic-jetbrains-mono\""));
  EXPECT_EQ(basic->manifest.tokens.light.size(), 49u);
  // A sheet of token rules only keeps its header and nothing of the rules.
  auto tiny = builtin_portable_package("ink", "/* Ink */\r\n[data-theme=\"ink\"],\n[data-theme=\"ink\"][data-mode=\"light\"]{--ink:#000;color:red}\n"
                                              "[data-theme=\"ink\"][data-mode=\"dark\"]{--ink:#fff}\n[data-theme=\"ink\"] .card{font-family:'Kalam',serif}");
  ASSERT_TRUE(tiny.has_value());
  EXPECT_EQ(tiny->manifest.tokens.light, (std::map<std::string, std::string>{{"--ink", "#000"}}));
  EXPECT_EQ(tiny->manifest.tokens.dark, (std::map<std::string, std::string>{{"--ink", "#fff"}}));
  // Kalam is the only family this sheet names, so the four assets are its faces.
  EXPECT_EQ(tiny->assets.size(), 4u);
  // The dark rule held nothing but a known token and is gone, while the line ends before and after
  // it stay, which gives the empty line. CR LF has become LF, and the single-quoted Kalam a
  // double-quoted ink-kalam.
  EXPECT_NE(tiny->css.find("/* Ink */\n[data-theme=\"ink\"],\n[data-theme=\"ink\"][data-mode=\"light\"]{color:red;}\n\n"
                           "[data-theme=\"ink\"] .card{font-family:\"ink-kalam\",serif}"),
            std::string::npos)
      << tiny->css.substr(tiny->css.size() - 200);
  // A block left open fails in the parse, before anything is built.
  EXPECT_EQ(builtin_portable_package("ink", "a{").error().detail(), "theme.css has invalid CSS syntax.");
}

TEST(BuiltinThemes, CopiesAreRecognised) {
  auto copy = builtin_theme_package("jotter");
  ASSERT_TRUE(copy.has_value());
  EXPECT_TRUE(package_is_builtin_copy(*copy));
  EXPECT_EQ(builtin_copy_origin(*copy), "jotter");

  // The same theme under another id, with one manifest token changed. The package check reads only
  // CSS and font names, so it still says yes; the origin check finds no built-in called my-jotter
  // and answers none.
  ThemePackage moved = *copy;
  moved.manifest.id = "my-jotter";
  moved.css = *theme_css_rename(copy->css, "jotter", "my-jotter", false);
  moved.manifest.tokens.light["--ink"] = "#123456";
  EXPECT_TRUE(package_is_builtin_copy(moved));
  EXPECT_FALSE(builtin_copy_origin(moved).has_value());

  // One extra rule adds tokens to the sheet, and one asset less breaks the font check; either is
  // enough to refuse.
  ThemePackage edited = moved;
  edited.css += "[data-theme=\"my-jotter\"] .card{color:red}";
  EXPECT_FALSE(package_is_builtin_copy(edited));
  ThemePackage missing_font = moved;
  missing_font.assets.erase(missing_font.assets.begin());
  EXPECT_FALSE(package_is_builtin_copy(missing_font));

  auto snapshot = builtin_theme_package("snapshot");
  ASSERT_TRUE(snapshot.has_value());
  ThemePackage polaroid = *snapshot;
  polaroid.manifest.id = "polaroid";
  polaroid.css = *theme_css_rename(snapshot->css, "snapshot", "polaroid", false);
  EXPECT_EQ(builtin_copy_origin(polaroid), "snapshot");
  // The CSS still matches here; the token missing from the manifest alone makes the answer none.
  polaroid.manifest.tokens.dark.erase("--ink");
  EXPECT_FALSE(builtin_copy_origin(polaroid).has_value());
  // A built-in whose copy failed would be left out of the table and lower this count.
  EXPECT_EQ(canonical_theme_table().size(), 22u);
}

TEST(BuiltinThemes, FamilyRenameAndRestore) {
  // The lower-case jotter-nunito does not match Nunito, and NunitoX has no word boundary after the
  // name.
  EXPECT_EQ(css_font_family_rename("a{font-family:Nunito,\"Nunito\",'Nunito',jotter-nunito,NunitoX}", "Nunito", "j-nunito"),
            "a{font-family:j-nunito,\"j-nunito\",\"j-nunito\",jotter-nunito,NunitoX}");
  EXPECT_EQ(css_font_family_rename("Comic Neue,\"Comic Neue\"", "Comic Neue", "c-comic-neue"), "Comic Neue,\"c-comic-neue\"");
  // The hyphen is a word boundary, the underscore is not.
  EXPECT_EQ(css_font_family_rename("x-Inter Inter_x", "Inter", "p"), "x-p Inter_x");

  auto [light, dark] = font_tokens_restore_builtin(
      "jotter", {{"--font-ui", "jotter-fredoka,jotter-nunito,\"Segoe UI\",system-ui,sans-serif"}, {"--ink", "jotter-nunito"}},
      {{"--font-body", "var(--x, jotter-nunito)"}, {"--font-mono", "'jotter-jetbrains-mono' /* c */ "}});
  // Bare names come back as quoted strings, and Segoe UI, which lacks the jotter prefix, stays.
  EXPECT_EQ(light.at("--font-ui"), "\"Fredoka\",\"Nunito\",\"Segoe UI\",system-ui,sans-serif");
  EXPECT_EQ(light.at("--ink"), "jotter-nunito");
  EXPECT_EQ(dark.at("--font-body"), "var(--x, jotter-nunito)");
  // The space and the comment at the end are dropped.
  EXPECT_EQ(dark.at("--font-mono"), "\"JetBrains Mono\"");
}

}  // namespace
}  // namespace quillory
