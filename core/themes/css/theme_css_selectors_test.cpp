/*
 * Pins down how the selector helpers treat odd input, mostly through tables of text and expected
 * result. The two comma splits are tested apart because they differ on purpose-made cases: stray
 * closers, backslashes, blank pieces and trimming. The last test also follows a rule through
 * splitting and normalising, then joins declarations back to text.
 */
#include "core/themes/css/theme_css_selectors.h"

#include <gtest/gtest.h>

namespace quillory {
namespace {

using Pieces = std::vector<std::string>;

TEST(ThemeCssSelectors, SplitSelectorsKeepsSlicesUntrimmed) {
  // The commas in the quotes and in :is() do not split, and the blank tail is dropped, which
  // leaves three pieces.
  auto pieces = theme_css_split_selectors("a, [x='1,2'], :is(b, c) , ");
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0], "a");
  EXPECT_EQ(pieces[1], " [x='1,2']");
  EXPECT_EQ(pieces[2], " :is(b, c) ");
  // A stray closer never takes the depth below zero; backslashes do nothing.
  EXPECT_EQ(theme_css_split_selectors(") a, b").size(), 2u);
  // The text is "a\, b": this split ignores the backslash, where css_split_top_level would keep
  // one piece.
  EXPECT_EQ(theme_css_split_selectors("a\\, b").size(), 2u);
}

TEST(ThemeCssSelectors, ScopedTest) {
  struct Case {
    std::string_view selector;
    bool scoped;
  };
  // The id must be quoted, closed right after "night" and stand first. In "[data-theme='night']-x"
  // the prefix matches, but the "-" behind it refuses the selector.
  const Case cases[] = {
      {"[data-theme='night']:hover", true},    {"  [data-theme='night']:hover", true},
      {"[data-theme=\"night\"] .a", true},     {"[data-theme='night']", true},
      {"[data-theme='night-2'] .a", false},    {"[data-theme='night']-x", false},
      {"[data-theme=night] .a", false},        {".a [data-theme='night']", false},
  };
  for (const Case& c : cases) EXPECT_EQ(theme_selector_is_scoped(c.selector, "night"), c.scoped) << c.selector;
}

TEST(ThemeCssSelectors, SplitTopLevelAndNormalise) {
  struct Case {
    std::string_view text;
    Pieces pieces;
  };
  const Case cases[] = {
      {"a , b", {"a", "b"}},
      {".x:is(.a, .b)", {".x:is(.a, .b)"}},
      {"[title='a,b']", {"[title='a,b']"}},
      {"a\\,b", {"a\\,b"}},
      {"", {""}},
      {"a,", {"a", ""}},
      {") a, b", {") a, b"}},  // the depth falls below 0: no split
  };
  for (const Case& c : cases) EXPECT_EQ(css_split_top_level(c.text, ','), c.pieces) << c.text;

  // Line breaks and tabs count as white space, and an empty piece stays in the list, so positions
  // do not shift.
  EXPECT_EQ(theme_selector_normalise({"[data-mode='dark'] .card", ".a\n\t.b", "  x  ", ""}),
            (Pieces{"[data-mode=\"dark\"] .card", ".a .b", "x", ""}));
  // The prelude has two spaces and apostrophes, so this one rule passes through the split, the
  // folding of spaces and the change of quotes.
  auto prepared = theme_rules_prepare_selectors({{"[data-theme='a']  .x, .y", {{"c", "d"}}, true}});
  ASSERT_EQ(prepared.size(), 1u);
  EXPECT_EQ(prepared[0].selectors, (Pieces{"[data-theme=\"a\"] .x", ".y"}));
  EXPECT_EQ(prepared[0].declarations.size(), 1u);

  std::string joined;
  css_declarations_join(joined, {{"--ink", "#111"}, {"color", "red"}});
  EXPECT_EQ(joined, "--ink:#111;color:red;");
  std::string empty;
  css_declarations_join(empty, {});
  EXPECT_EQ(empty, "");
}

}  // namespace
}  // namespace quillory
