/*
 * Checks the rename by comparing whole output texts, so that both the names that move and the
 * exact form of everything written back are pinned. The comparable token list is tested beside it,
 * and the last check ties the two together by renaming a sheet to its own id.
 */
#include "core/themes/css/theme_css_rename.h"

#include <gtest/gtest.h>

#include "core/themes/css/theme_css_test_support.h"

namespace quillory {
namespace {

using theme_css_testing::repeat;

TEST(ThemeCssRename, MovesTheThemesOwnNamesOnly) {
  struct Case {
    std::string_view css;
    std::string_view renamed;
  };
  // The first four cases are names that move. The next seven are near misses: a class, an unquoted
  // attribute value, a string outside font-family, property names in another case, a value after
  // the semicolon, and an identifier inside the keyframes block. The last three pin how URLs,
  // quotes and trailing comments are written.
  const Case cases[] = {
      {"[data-theme=\"jotter\"][data-mode=\"dark\"] .card{animation:jotter-pop 300ms}",
       "[data-theme=\"jotter-2\"][data-mode=\"dark\"] .card{animation:jotter-2-pop 300ms}"},
      {"@keyframes jotter-pop{from{opacity:0}}", "@keyframes jotter-2-pop{from{opacity:0}}"},
      {"a{font-family:\"jotter-nunito\",Nunito,sans-serif}", "a{font-family:\"jotter-2-nunito\",Nunito,sans-serif}"},
      {"a{font-family:\"jotter\"}", "a{font-family:\"jotter-2\"}"},
      {".jotter-pop{color:red}", ".jotter-pop{color:red}"},
      {"[data-theme=jotter]{a:b}", "[data-theme=jotter]{a:b}"},
      {"a{b:\"jotter\"}", "a{b:\"jotter\"}"},
      {"a{Animation:jotter-x}", "a{Animation:jotter-x}"},
      {"a{FONT-FAMILY:jotter-x}", "a{FONT-FAMILY:jotter-x}"},
      {"a{font-family:x; color: jotter-y}", "a{font-family:x; color: jotter-y}"},
      {"@keyframes jotter-a{jotter-b{c:d}}", "@keyframes jotter-2-a{jotter-b{c:d}}"},
      {"a{b:url( 'images/a.png' )}", "a{b:url(\"images/a.png\")}"},
      {"a{b:url(images/a.png)}", "a{b:url(images/a.png)}"},
      {"a{b:'x'} /* c */ d{e:f}\n/* end */\n", "a{b:\"x\"} /* c */ d{e:f}"},
  };
  for (const Case& c : cases) {
    auto out = theme_css_rename(c.css, "jotter", "jotter-2", false);
    ASSERT_TRUE(out.has_value()) << c.css;
    EXPECT_EQ(*out, c.renamed);
  }
  // With the flag set, no property name is needed before the family list.
  EXPECT_EQ(*theme_css_rename("jotter-nunito,\"Segoe UI\",sans-serif", "jotter", "jotter-2", true),
            "jotter-2-nunito,\"Segoe UI\",sans-serif");
  auto bad = theme_css_rename("a{b:url(\"a\" \"b\")}", "jotter", "jotter-2", false);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().detail(), kThemeRenameError);
}

TEST(ThemeCssRename, DepthLimitAndComparableTokens) {
  // The innermost of 32 blocks is walked at depth 32, the last one allowed.
  EXPECT_TRUE(theme_css_rename(repeat("a{", 32) + repeat("}", 32), "a", "b", false).has_value());
  const std::string too_deep = repeat("a{", 33) + repeat("}", 33);
  EXPECT_FALSE(theme_css_rename(too_deep, "a", "b", false).has_value());
  EXPECT_FALSE(css_comparable_tokens(too_deep).has_value());
  // Unclosed blocks count towards the depth as well, so this fails at the 33rd.
  EXPECT_FALSE(css_comparable_tokens(repeat("(", 100000)).has_value());

  EXPECT_EQ(css_comparable_tokens("a  /* x */ {b:c}"), css_comparable_tokens("a {b:c}"));
  // White space may collapse but not vanish, since it can change what a selector means.
  EXPECT_NE(css_comparable_tokens("a{b:c}"), css_comparable_tokens("a {b:c}"));
  EXPECT_EQ(css_comparable_tokens(" /* only */ \n")->size(), 0u);
  EXPECT_EQ(*css_comparable_tokens("f(x) [y]"),
            (std::vector<std::string>{"f(", "x", ")", " ", "[", "y", "]"}));
  // Renaming to the same id keeps the comparable tokens.
  const std::string_view sheet = "[data-theme='a'] .x { font-family: 'a-f', serif; } /* c */";
  // The rename turns single quotes into double and drops the last comment; the lists still match
  // because they hold written forms without comments.
  EXPECT_EQ(css_comparable_tokens(*theme_css_rename(sheet, "a", "a", false)), css_comparable_tokens(sheet));
}

}  // namespace
}  // namespace quillory
