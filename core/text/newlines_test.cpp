/*
 * Runs a table of inputs through the newline normaliser: CR LF, lone CR, NULs and empty text.
 */
#include "core/text/newlines.h"

#include <gtest/gtest.h>

#include <string>

namespace quillory {
namespace {

TEST(TextNormalizeNewlines, LineEndsAndNul) {
  struct Case {
    std::string in, out;
  };
  // Strings with a NUL need an explicit length, or the literal would end at the NUL.
  const Case cases[] = {
      {"a\r\nb", "a\nb"},
      {"\r\n\r\n", "\n\n"},
      {"a\rb", "a\nb"},
      {std::string("a\0b", 3), "ab"},
      {std::string("\r\0\n", 3), "\n\n"},  // the NUL keeps CR and LF apart
      {"\n\r", "\n\n"},
      {"héllo\r", "héllo\n"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(text_normalize_newlines(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quillory
