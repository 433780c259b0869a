/*
 * Runs tables of byte strings through the helpers: validity with character count, trimming, and
 * the short-name rule. Non-ASCII input is mostly written as byte escapes, so the exact bytes,
 * ill-formed ones included, are fixed.
 */
#include "core/text/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace quillory {
namespace {

// The count depends on where a sequence breaks: ED A0 80 is three units, as A0 may not follow ED,
// while E2 82 is one unit, the valid start of a longer sequence. The 16 ASCII characters are two
// whole words for the fast skip.
TEST(Utf8, ValidityAndCounting) {
  struct Case { std::string text; bool valid; std::size_t count; };
  const Case cases[] = {
      {"", true, 0},
      {"plain", true, 5},
      {"a\xC3\xA9\xF0\x9F\x98\x80", true, 3},          // a, é, 😀
      {"\xC0\x80", false, 2},                          // overlong NUL
      {"\xED\xA0\x80", false, 3},                      // a surrogate
      {"\xF4\x90\x80\x80", false, 4},                  // above U+10FFFF
      {"ab\xE2\x82", false, 3},                        // cut short
      {"\x80x", false, 2},                             // stray continuation byte
      {"sixteen ascii ch\xC3\xA9", true, 17},         // past the word-at-a-time ASCII skip
      {"sixteen ascii ch\xFF", false, 17},
      {"0123456789\xED\xA0\x80", false, 13},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_utf8_valid(c.text), c.valid) << c.text;
    EXPECT_EQ(text_scalar_count(c.text), c.count) << c.text;
  }
}

TEST(Utf8, TrimsUnicodeWhiteSpaceOnly) {
  struct Case { std::string text; std::string want; };
  const Case cases[] = {
      {" \t\n work \r\n", "work"},
      {"\xC2\xA0\xE3\x80\x80x y\xE2\x80\xA8\xC2\x85", "x y"},  // NBSP, ideographic space, U+2028, U+0085
      {"\xE2\x80\x8Bz\xE2\x80\x8B", "\xE2\x80\x8Bz\xE2\x80\x8B"},  // zero-width space is not white space
      {"   ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(text_trim_white_space(c.text), c.want) << c.text;
}

// 64 emoji at 4 bytes make 256 bytes, exactly the size limit, and the spaces around them show that
// the limit is applied after the trim. 65 two-byte letters are only 130 bytes, so there the
// character count has to refuse.
TEST(ShortName, TrimsThenChecksLengthAndControls) {
  std::string e64, e65, emoji64;
  for (int i = 0; i < 64; ++i) e64 += "\xC3\xA9";
  e65 = e64 + "\xC3\xA9";
  for (int i = 0; i < 64; ++i) emoji64 += "\xF0\x9F\x98\x80";

  struct Case { std::string text; std::optional<std::string> want; };
  const Case cases[] = {
      {"  work  ", "work"},
      {"\xE3\x80\x80tag\xC2\xA0", "tag"},
      {"", std::nullopt},
      {" \t ", std::nullopt},
      {e64, e64},
      {" " + emoji64 + " ", emoji64},
      {e65, std::nullopt},
      {"a\x01z", std::nullopt},
      {"a\x7Fz", std::nullopt},
      {"a\xC2\x85z", std::nullopt},  // U+0085 inside is a control character
      {"a\xC2\x9F", std::nullopt},
      {"a\xC2\xA0z", "a\xC2\xA0z"},  // white space inside is kept
      {"bad\xFF", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(text_short_name_valid(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace quillory
