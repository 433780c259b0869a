/*
 * Compares the exact HTML from the escaper, the highlighter and the plain snippet, with note text
 * that looks like markup among the inputs.
 */
#include "core/search/search_snippet.h"

#include <gtest/gtest.h>

#include <string>

namespace quillory {
namespace {

TEST(SearchSnippet, EscapesEachSpecialCharacterOnce) {
  // The input's own "&amp;" must become "&amp;amp;": text that already looks escaped is still
  // text, and the page then shows what the note says.
  EXPECT_EQ(search_html_escape(R"(a & b < c > d "e" 'f' &amp;)"),
            "a &amp; b &lt; c &gt; d &quot;e&quot; &#39;f&#39; &amp;amp;");
}

TEST(SearchSnippet, HighlightTurnsOnlyTheMarkersIntoMarkup) {
  const std::string open = "\uE000M";
  const std::string close = "\uE001M";
  EXPECT_EQ(search_highlight("<b>" + open + "tax" + close + "</b> & " + open + "more" + close, open, close),
            "&lt;b&gt;<mark>tax</mark>&lt;/b&gt; &amp; <mark>more</mark>");
  // A note that itself writes <mark> stays text.
  EXPECT_EQ(search_highlight("<mark>x</mark>", open, close), "&lt;mark&gt;x&lt;/mark&gt;");
}

TEST(SearchSnippet, PlainSnippetCutsAfterTheTwelfthWord) {
  struct Case {
    const char* text;
    const char* snippet;
  };
  // In the "a<b" case the "<" separates two words, so the twelfth word is "l". Text with no word
  // at all comes back unchanged.
  const Case cases[] = {
      {"one two three four five six seven eight nine ten eleven twelve", "one two three four five six seven eight "
                                                                         "nine ten eleven twelve"},
      {"one two three four five six seven eight nine ten eleven twelve, thirteen",
       "one two three four five six seven eight nine ten eleven twelve\u2026"},
      {"a<b c d e f g h i j k l m n", "a&lt;b c d e f g h i j k l\u2026"},
      {"  ... ", "  ... "},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(search_plain_snippet(c.text), c.snippet) << c.text;
}

}  // namespace
}  // namespace quillory
