/*
 * Feeds small style sheets to the legacy check under the theme id night and compares the outcome
 * as one line of text. Tables of sheets cover scoping, ground colours and nested rules; separate
 * tests cover depth and random input. An accepted sheet yields its two ground colours and a
 * refused one its full error message, so rewording a message in the checker breaks these
 * expectations.
 */
#include "core/themes/legacy/legacy_theme_css.h"

#include <random>

#include <gtest/gtest.h>

#include "core/themes/css/theme_css_test_support.h"

namespace quillory {
namespace {

// The id night is fixed both here and in verdict; the two have to change together.
std::string unscoped(std::string_view excerpt) {
  return "every rule has to be scoped to [data-theme=\"night\"], and this one is not: " + std::string(excerpt);
}

// Puts both outcomes into one string so that a table row needs a single expected value. A colour
// that was not set shows as "-", which tells an accepted sheet without a ground from a refused
// one.
std::string verdict(std::string_view css) {
  auto r = legacy_theme_css_check(css, "night");
  if (!r) return r.error().detail();
  return "light=" + r->light.value_or("-") + " dark=" + r->dark.value_or("-");
}

using theme_css_testing::repeat;

TEST(LegacyThemeCss, ScopesAndGrounds) {
  struct Case {
    std::string css;
    std::string result;
  };
  // A later ground replaces an earlier one of the same mode, so #fff followed by #000000 gives
  // light=#000000. #ffff is ignored because four digits is not an accepted length, and a ground
  // inside a nested block or in @keyframes is not picked up. In the long selector case the 102
  // characters of ".x" and 100 "y" are cut to 80, which leaves 78 "y" before the ellipsis. In the
  // first escaped brace case the block never closes, so .evil counts as nested in the scoped rule
  // and passes.
  const Case cases[] = {
      {"", "light=- dark=-"},
      {" /* only */ \n", "light=- dark=-"},
      {"[data-theme='night'] { --ground: #f5f1e8 } [data-theme='night'][data-mode=\"dark\"] { --ground: #1d1b18 }",
       "light=#f5f1e8 dark=#1d1b18"},
      {"[data-theme='night'] { --ground: #fff; } [data-theme='night'] .x { --ground: #000000; }", "light=#000000 dark=-"},
      {"[data-theme='night'] { --ground: #ffff }", "light=- dark=-"},
      {"[data-theme='night'] { --ground: red }", "light=- dark=-"},
      {"[data-theme='night'] { --ground: #fff !important }", "light=- dark=-"},
      {"[data-theme='night'] { --ground: #ggg }", "light=- dark=-"},
      {"[data-theme='night'] { --ground:#ABCDEF }", "light=#ABCDEF dark=-"},
      {"[data-theme='night'] { x--ground: #abc }", "light=#abc dark=-"},
      {"[data-theme='night'] { --ground-2: #abc; color: var(--ground) }", "light=- dark=-"},
      {"[data-theme='night'] { a { --ground: #abc } }", "light=- dark=-"},
      {"@keyframes night-pop { from { --ground: #abc } }", "light=- dark=-"},
      {"[data-theme='night'] { content: '--ground: #abc' }", "light=- dark=-"},
      {".card { color: red }", unscoped(".card")},
      {"[data-theme='night'] .a, .b { }", unscoped(".b")},
      {"@font-face { font-family: x }", unscoped("@font-face")},
      {"@import url(x.css);", unscoped("@import url(x.css)")},
      {"@media (min-width: 1px) { .x { } }", unscoped(".x")},
      {"@media (min-width: 1px) { [data-theme='night'] .x { } }", "light=- dark=-"},
      {"} [data-theme='night'] .x { }", "light=- dark=-"},
      {"@keyframes night-pop { from { opacity: 0 } }", "light=- dark=-"},
      {"@keyframes night-pop;", "light=- dark=-"},
      {"@keyframes pop { }",
       "an @keyframes name has to start with night, so it cannot rename another theme's animation: @keyframes pop"},
      {"@MEDIA print { [data-theme='night'] .x { } }", "light=- dark=-"},
      {"@media print;", unscoped("@media print")},
      {";", unscoped("")},
      {"[data-theme='night'] .x", unscoped("[data-theme='night'] .x")},
      {".x" + std::string(100, 'y') + " { }", unscoped(".x" + std::string(78, 'y') + "\u2026")},
      // An escaped brace is plain text: it neither closes the block nor hides a rule.
      {"[data-theme='night'] .a { b: c\\} .evil { color: red } ", "light=- dark=-"},
      {"[data-theme='night'] .a { b: \\{ } .evil { color: red }", unscoped(".evil")},
      // A line break ends a string, as the browser reads it, so a rule after
      // one is a rule; an escaped line break (CR LF too) continues the string.
      {"[data-theme='night'] .a { content: \"a\n} .evil { color: red }", unscoped(".evil")},
      {"[data-theme='night'] .a { content: 'a\r\n} .evil { color: red }", unscoped(".evil")},
      {"[data-theme='night'] .a { content: \"a\\\n} .b\" } [data-theme='night'] .c { }", "light=- dark=-"},
      {"[data-theme='night'] .a { content: \"a\\\r\n} .b\" } [data-theme='night'] .c { }", "light=- dark=-"},
      // Values, comments and url() read as the browser reads them: none of
      // these quotes starts a string that could hide the rule after it.
      {"[data-theme='night'] .a { --ground: \"a;b\" } .evil { color: red }", unscoped(".evil")},
      {"[data-theme='night'] .a { --ground: /* ; \" */ } .evil { color: red }", unscoped(".evil")},
      {"[data-theme='night'] .a { background: url(a\"b) } .evil { color: red }", unscoped(".evil")},
      {"[data-theme='night'] .a { --ground: #abc /* ; ' */ }", "light=#abc dark=-"},
      // Nor can a quote in a comment or an escaped quote in a string hide a
      // selector after a comma.
      {"[data-theme='night'] .a /* ' */, .evil { color: red }", unscoped(".evil")},
      {"[data-theme='night'] [title='\\''], .evil { color: red }", unscoped(".evil")},
  };
  // The sheet is printed on a mismatch, since the rows have no names.
  for (const Case& c : cases) EXPECT_EQ(verdict(c.css), c.result) << c.css;
}

// A rule nested in a scoped rule is read against its parent, as the browser
// reads it: without "&" it is relative to the parent, and "&" anywhere but in
// front reaches outside the theme (:not(&) matches <html>).
TEST(LegacyThemeCss, NestedRulesAreReadAgainstTheirParent) {
  struct Case {
    std::string css;
    std::string result;
  };
  // The sheet was accepted and set no ground colour.
  const std::string pass = "light=- dark=-";
  // An "&" counts only as a token of its own, so one in a string, a comment or an escaped name
  // passes. ":not(&)" also passes behind a scoped selector, and in the "to" part of @scope, where
  // only the root is checked. In the "--x: { } :not(&)" row no semicolon ends the value, so it
  // runs to the end of the block and the apparent rule is part of it.
  const Case cases[] = {
      {"[data-theme=\"night\"] { :not(&) { color: red } }", unscoped(":not(&)")},
      {"[data-theme=\"night\"] { :has(&) { color: red } }", unscoped(":has(&)")},
      {"[data-theme=\"night\"] { @media print { :not(&) { color: red } } }", unscoped(":not(&)")},
      {"[data-theme=\"night\"] { @SUPPORTS (a: b) { @layer x { .y :is(:not(&)) { } } } }", unscoped(".y :is(:not(&))")},
      {"[data-theme=\"night\"] { & { :not(&) { } } }", unscoped(":not(&)")},
      {"[data-theme=\"night\"] { .a { .b { .x & { } } } }", unscoped(".x &")},
      {"[data-theme=\"night\"] { color: blue; .a, :not(&) { } }", unscoped(":not(&)")},
      {"[data-theme=\"night\"] { --ground: #abc; :not(&) { --ground: #def } }", unscoped(":not(&)")},
      {"[data-theme=\"night\"] { @scope (:not(&)) { .x { } } }", unscoped(":not(&)")},
      {"[data-theme=\"night\"] { @scope (.a) { :has(&) { } } }", unscoped(":has(&)")},
      {"[data-theme=\"night\"] { .a { } & .b { } &:hover { } > .c { } ~ .d { } :is(.e) { } }", pass},
      {"[data-theme=\"night\"] { [title=\"&\"] { } .f\\& { } /* & */ .g { } }", pass},
      {"[data-theme=\"night\"] { [data-theme='night'] :not(&) { } }", pass},
      {"[data-theme=\"night\"] { @media print { & .a { } } @scope (.b) to (:not(&)) { .c { } } }", pass},
      // A custom property's value holds braces and no rule.
      {"[data-theme=\"night\"] { --x: { } :not(&) { color: red } }", pass},
      {"[data-theme=\"night\"] { --ground: #abc; .a { } }", "light=#abc dark=-"},
  };
  for (const Case& c : cases) EXPECT_EQ(verdict(c.css), c.result) << c.css;
}

TEST(LegacyThemeCss, DeepNestingIsRefusedWithoutRecursion) {
  // The limit counts blocks already open: the 64th @media sees 63 and is let in, while the 65th
  // sees 64 and is refused.
  const std::string ok = repeat("@media x{", 64) + "[data-theme='night'] .x{}" + repeat("}", 64);
  EXPECT_EQ(verdict(ok), "light=- dark=-");
  EXPECT_EQ(verdict(repeat("@media x{", 65)), unscoped("@media x"));
  // Refused at the 65th block like the sheet before it, but the whole text is tokenized first, so
  // the tokenizer too has to cope with this depth.
  EXPECT_EQ(verdict(repeat("@media x{", 100000)), unscoped("@media x"));
  // Blocks nested inside a style rule have no depth limit. Their ends are kept in a vector and not
  // on the call stack, so 100000 open braces are walked to the end.
  EXPECT_EQ(verdict("[data-theme='night'] .x{" + repeat("{", 100000)), "light=- dark=-");
  // The offending rule lies beneath 100000 open .a blocks, so the check has to reach the innermost
  // level to find it.
  EXPECT_EQ(verdict("[data-theme='night'] .x{" + repeat(".a{", 100000) + ":not(&){}"), unscoped(":not(&)"));
}

// The verdict is thrown away: the test fails only if a sheet crashes the check or keeps it from
// returning.
TEST(LegacyThemeCss, SeededRandomSheetsNeverCrash) {
  // The pieces are chosen to open things that may never be closed: strings, comments, blocks and
  // parentheses. "\xff" is not valid UTF-8; a sheet read from a folder is refused for that
  // earlier, but the check called directly has to get through it.
  static constexpr std::string_view kPieces[] = {
      "{", "}", ";", "@media x", "@keyframes night-a", "@font-face", "\"", "'", "\\", "/*", "*/", "--ground",
      ":", "#abc", " ", "\n", "[data-theme='night']", ".card", "[data-mode=\"dark\"]", ",", "\xc2\xa0", "\xff",
      "&", ":not(&)", "@scope (", "--x:",
  };
  // The fixed seed gives the same sheets on every run, so a failure can be repeated.
  std::mt19937 rng(37);
  for (int round = 0; round < 3000; ++round) {
    std::string css;
    // Between 0 and 49 pieces, so the empty sheet can occur as well.
    const int n = static_cast<int>(rng() % 50);
    // Pieces are joined with nothing between them, so neighbours can merge: a backslash before "}"
    // turns the brace into text.
    for (int i = 0; i < n; ++i) css += kPieces[rng() % std::size(kPieces)];
    (void)legacy_theme_css_check(css, "night");
  }
}

}  // namespace
}  // namespace quillory
