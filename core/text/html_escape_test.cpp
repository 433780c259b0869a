/*
 * Pins the escape on mixed, repeated and already escaped input, and checks that quotes, white
 * space and multi-byte text pass unchanged.
 */
#include "core/text/html_escape.h"

#include <gtest/gtest.h>

namespace quillory {
namespace {

TEST(HtmlEscape, OnlyTheThreeCharactersChange) {
  EXPECT_EQ(html_escape_text("a&b<c>d&&<<>>&amp;"), "a&amp;b&lt;c&gt;d&amp;&amp;&lt;&lt;&gt;&gt;&amp;amp;");
  const std::string_view untouched = "\"it's\"\n\t\xc3\xa9";
  EXPECT_EQ(html_escape_text(untouched), untouched);
  EXPECT_EQ(html_escape_text(""), "");
}

}  // namespace
}  // namespace quillory
