// Seeded random style sheets through every reader: none may crash or read
// out of bounds (the sanitizer build runs this).
#include <random>

#include <gtest/gtest.h>

#include "core/themes/css/theme_css_budget.h"
#include "core/themes/css/theme_css_compile.h"
#include "core/themes/css/theme_css_rename.h"
#include "core/themes/css/theme_css_rules.h"
#include "core/themes/css/theme_css_selectors.h"
#include "core/themes/css/theme_css_values.h"

namespace quillory {
namespace {

TEST(ThemeCssFuzz, RandomSheetsNeverCrash) {
  static constexpr std::string_view kPieces[] = {
      "{", "}", "(", ")", "[", "]", ";", ":", ",", "\"", "'", "\\", "/*", "*/", "url(", "u\\72 l(", "@media ",
      "@font-face", "@keyframes ", "--x", "a", " ", "\n", "#", "1.5e3px", "%", "!", "<!--", "-->", "\xc3\xa9", "\xff",
      "[data-theme=\"a\"]", ".card", "var(--a,", "calc(", "'\n", "\\\n", "\0", "box-shadow", "var(--shadow-card)",
      "20px", "::before", "linear-gradient(",
  };
  // The fixed seed yields the same sheets on every run, so a failing round can be reproduced.
  std::mt19937 rng(37);
  // Results are thrown away, since only a crash or a sanitizer report counts as failure. The
  // parity of round switches the rename between starting inside and outside a font-family value.
  for (int round = 0; round < 2000; ++round) {
    std::string css;
    // Between 0 and 59 pieces are joined, so the empty sheet is tried too, and pieces that are
    // harmless alone can meet as an unclosed string, comment or block.
    const int n = static_cast<int>(rng() % 60);
    for (int i = 0; i < n; ++i) css += kPieces[rng() % std::size(kPieces)];
    // The budget reader needs parsed rules, so it runs only when the lenient parser returns some.
    if (auto rules = theme_css_parse_rules_lenient(css)) (void)theme_css_budget_breach(*rules);
    (void)theme_css_parse_rules(css);
    (void)theme_css_value_assets(css);
    (void)theme_css_compile_assets("a", css);
    (void)theme_css_rename(css, "a", "b", round % 2 == 0);
    (void)css_comparable_tokens(css);
    (void)theme_css_split_selectors(css);
    (void)css_split_top_level(css, ',');
    (void)theme_css_source_text(css);
  }
}

}  // namespace
}  // namespace quillory
