/*
 * Checks the rule reader, the value reader and the asset compiler from the outside, through their
 * public functions. Most tests are tables of inputs with the expected outcome, and refusals are
 * also compared with the exact error sentence. The nesting limits are tested on both sides: 16
 * levels pass and 17 fail for rules and values, while the compiler takes 32 and refuses 33.
 * Changing a limit or a sentence therefore means changing these tests too.
 */
#include "core/themes/css/theme_css_rules.h"

#include <gtest/gtest.h>

#include "core/themes/css/theme_css_test_support.h"

#include "core/themes/css/theme_css_compile.h"
#include "core/themes/css/theme_css_values.h"

namespace quillory {
namespace {

using theme_css_testing::repeat;

// Builds n @media blocks around one scoped rule, all of them closed, so that depth alone decides
// whether the sheet is read.
std::string nested_media(int n) {
  return repeat("@media print{", n) + "[data-theme='a'] .x{gap:0}" + repeat("}", n);
}

TEST(ThemeCssRules, ReadsRulesInBothModes) {
  {
    auto rules = theme_css_parse_rules("[data-theme='a'] .x { color: red; ; }");
    ASSERT_TRUE(rules.has_value());
    ASSERT_EQ(rules->size(), 1u);
    EXPECT_EQ((*rules)[0].prelude, "[data-theme='a'] .x");
    EXPECT_EQ((*rules)[0].declarations, (std::vector<ThemeCssDeclaration>{{"color", "red"}}));
    EXPECT_FALSE((*rules)[0].nested);
  }
  {
    // The @media block adds no entry of its own; its only trace is the nested flag on the inner
    // rule.
    auto rules = theme_css_parse_rules("@media (max-width: 600px) { [data-theme='a'] .x { gap: 0 } }");
    ASSERT_TRUE(rules.has_value());
    ASSERT_EQ(rules->size(), 1u);
    EXPECT_EQ((*rules)[0].prelude, "[data-theme='a'] .x");
    EXPECT_TRUE((*rules)[0].nested);
  }
  {
    // The comment becomes one space between the two already there, hence three spaces before ">".
    auto rules = theme_css_parse_rules("a /* x */ > b{c:d}");
    ASSERT_TRUE(rules.has_value());
    EXPECT_EQ((*rules)[0].prelude, "a   > b");
  }
  // A blank sheet is a success with no rules, not a failure, so the result is dereferenced
  // directly.
  for (const std::string_view empty : {"", "  /* c */ \n"}) {
    EXPECT_TRUE(theme_css_parse_rules(empty)->empty());
    EXPECT_EQ(*theme_css_compile_assets("a", empty), "");
  }
  // The same @font-face sheet gives one rule in strict mode and an empty list, still a success, in
  // lenient mode.
  auto font_strict = theme_css_parse_rules("@font-face { font-family: x; }");
  ASSERT_TRUE(font_strict.has_value());
  ASSERT_EQ(font_strict->size(), 1u);
  EXPECT_EQ((*font_strict)[0].prelude, "@font-face");
  EXPECT_TRUE(theme_css_parse_rules_lenient("@font-face { font-family: x; }")->empty());
  EXPECT_TRUE(theme_css_parse_rules_lenient("@keyframes a-spin { from { opacity: 0 } }")->empty());
  // Two different groups with one rule each flatten into a list of two.
  auto layered = theme_css_parse_rules_lenient("@layer x { a { b: c } } @container (a) { d { e: f } }");
  ASSERT_TRUE(layered.has_value());
  EXPECT_EQ(layered->size(), 2u);
  // The innermost rule is read at level 16, the last one allowed; the table below has the 17 that
  // fails.
  EXPECT_TRUE(theme_css_parse_rules(nested_media(16)).has_value());
  EXPECT_TRUE(theme_css_parse_rules_lenient(nested_media(16)).has_value());
}

TEST(ThemeCssRules, RefusalsInEachMode) {
  struct Case {
    std::string css;
    bool strict_ok;
    bool lenient_ok;
  };
  // Each row runs in both modes. The 17 parentheses straight after "a {" fail because a
  // declaration must start with a name, while after "b:" they fail on depth, as the 16 that pass
  // show. The rows of 100000 openers never close their first block, so they are refused before any
  // nested read. In the quoted row, "\n" is a real line break inside a CSS string.
  const Case cases[] = {
      {"a { color: ; }", false, false},
      {"a { color: /* none */ ; }", false, false},
      {"a { b { } }", false, false},
      {"a { b: c", false, false},
      {"@MEDIA print { a { b: c } }", false, false},
      {"@media print;", false, false},
      {"} a { b: c }", false, false},
      {"@import url(x.css);", false, false},
      {"@keyframes a-spin { from { opacity: 0 } }", false, true},
      {"@layer x { a { b: c } }", false, true},
      {"@page { a: b }", false, false},
      {"a { b: url(x y) }", false, false},
      {"a { b: 'x\n' }", false, false},
      {"a { b: c { } }", false, false},
      {"a ] { b: c }", false, false},
      {"a { b: (c] }", false, false},
      {"a:b", false, false},
      {nested_media(17), false, false},
      {"a {" + repeat("(", 17) + repeat(")", 17) + "}", false, false},
      {"a { b:" + repeat("(", 17) + repeat(")", 17) + "}", false, false},
      {"a { b:" + repeat("(", 16) + repeat(")", 16) + "}", true, true},
      {"a { b:" + repeat("(", 100000) + "}", false, false},
      {repeat("@media x{", 100000), false, false},
      {repeat("{", 100000), false, false},
  };
  for (const Case& c : cases) {
    auto strict = theme_css_parse_rules(c.css);
    auto lenient = theme_css_parse_rules_lenient(c.css);
    // The message is cut to 80 bytes because some inputs are hundreds of thousands long.
    EXPECT_EQ(strict.has_value(), c.strict_ok) << c.css.substr(0, 80);
    EXPECT_EQ(lenient.has_value(), c.lenient_ok) << c.css.substr(0, 80);
    // The error is read only after a failure, since a successful result holds none.
    if (!strict) { EXPECT_EQ(strict.error().detail(), kThemeCssStrictError); }
    if (!lenient) { EXPECT_EQ(lenient.error().detail(), kThemeCssLenientError); }
  }
}

TEST(ThemeCssValues, FindsAssetReferencesAndRefusesFetchingFunctions) {
  auto refs = theme_css_value_assets("url(images/a.png), url( 'images/b.webp' )");
  ASSERT_TRUE(refs.has_value());
  EXPECT_EQ(*refs, (std::vector<std::string>{"images/a.png", "images/b.webp"}));
  EXPECT_TRUE(theme_css_value_assets("calc(1px + var(--gap))")->empty());
  EXPECT_TRUE(theme_css_value_assets("linear-gradient(#fff, #000)")->empty());
  // The escape \72 is the letter "r" and the space after it ends the escape, so the name reads as
  // "url".
  EXPECT_EQ(*theme_css_value_assets("u\\72 l(x.png)"), std::vector<std::string>{"x.png"});
  // "ENV(x)" shows that function names are matched without case, and "calc(src(x))" that a refused
  // function is found inside an allowed one.
  for (const std::string_view bad : {"image-set('images/a.png' 1x)", "ENV(x)", "attr(title)", "url('a' 'b')",
                                     "a {b}", "@x", "a;b", "url(a b)", ")", "-webkit-image-set(x)",
                                     "calc(src(x))"}) {
    auto r = theme_css_value_assets(bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error().detail(), kThemeCssValueError);
  }
  // Plain parentheses hold nothing to refuse, so depth alone makes 17 fail and 16 pass.
  const std::string deep = repeat("(", 17) + repeat(")", 17);
  EXPECT_FALSE(theme_css_value_assets(deep).has_value());
  EXPECT_TRUE(theme_css_value_assets(repeat("(", 16) + repeat(")", 16)).has_value());
}

TEST(ThemeCssCompile, RewritesAssetUrlsAndDropsTrailingSpace) {
  struct Case {
    std::string_view css;
    std::string_view compiled;
  };
  // Relative paths gain the scheme and theme id, while data: URLs are only quoted. Blocks left
  // open are closed in the output: "a{b:f(1" gains ")" and "}". The last row passes its length of
  // 13 because a plain literal would end at the first NUL, and its expected text is split before
  // "c" because a hex escape would swallow that letter as a digit.
  const Case cases[] = {
      {"a{b:url(images/bg.png)}", "a{b:url(\"quillory-theme-asset:night/images/bg.png\")}"},
      {"a{b:url('images/b.webp')}", "a{b:url(\"quillory-theme-asset:night/images/b.webp\")}"},
      {"a{b:url(data:image/png;base64,AA)}", "a{b:url(\"data:image/png;base64,AA\")}"},
      {"a { color: red; /* end */ }", "a { color: red;}"},
      {"a{b:c}\n/* tail */\n", "a{b:c}"},
      {"a{b:url('x\"\\\\y')}", "a{b:url(\"quillory-theme-asset:night/x\\\"\\\\y\")}"},
      {"a{b:f(1", "a{b:f(1)}"},
      {"a{b:'s'}", "a{b:\"s\"}"},
      // The compiled sheet reads as its source did: no CDC out of an escaped
      // "--", no raw NUL.
      {"a{content:\\-->}", "a{content:-\\->}"},
      {std::string_view("a{b:\0c/*\0*/d}", 13), "a{b:\xEF\xBF\xBD" "c/*\xEF\xBF\xBD*/d}"},
  };
  for (const Case& c : cases) {
    auto out = theme_css_compile_assets("night", c.css);
    ASSERT_TRUE(out.has_value()) << c.css;
    EXPECT_EQ(*out, c.compiled);
  }
  EXPECT_FALSE(theme_css_compile_assets("night", "a{b:url('a' 'b')}").has_value());
  EXPECT_TRUE(theme_css_compile_assets("n", repeat("(", 32) + repeat(")", 32)).has_value());
  // The parentheses are left open here, which the compiler accepts elsewhere, so it is the 33rd
  // level that fails.
  auto deep = theme_css_compile_assets("n", repeat("(", 33));
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().detail(), kThemeCssCompileError);
}

}  // namespace
}  // namespace quillory
