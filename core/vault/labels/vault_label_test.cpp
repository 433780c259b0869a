/*
 * Checks label validation and two text predicates against tables of literal inputs, so covering a
 * new case takes one more row. The text is spelled as UTF-8 byte escapes, which makes byte length
 * and character count visible apart and lets malformed sequences sit beside valid ones.
 */
#include "core/vault/labels/vault_label.h"

#include <gtest/gtest.h>

#include <string>

namespace quillory {
namespace {

std::string repeat_piece(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(VaultLabelCheck, TrimsThenCountsCharactersNotBytes) {
  // Both strings sit exactly at the 80-character limit. Counting bytes would refuse them, and
  // counting UTF-16 units would see 160 in the emoji string; one more character makes 81 and must
  // fail.
  const std::string e80 = repeat_piece("\xC3\xA9", 80);              // 160 bytes
  const std::string emoji80 = repeat_piece("\xF0\x9F\x94\x91", 80);  // 320 bytes
  // An empty `want` means the label must be refused; otherwise it holds the trimmed text.
  struct Case { std::string label; std::optional<std::string> want; };
  const Case cases[] = {
      {"  Bank login \n", "Bank login"},
      {"\xC2\xA0\xE3\x80\x80Wi-Fi\xE2\x80\xA8", "Wi-Fi"},  // NBSP, ideographic space, U+2028
      {"x", "x"},
      {repeat_piece("a", 80), repeat_piece("a", 80)},
      {" " + e80 + " ", e80},
      {emoji80, emoji80},
      {repeat_piece("a", 81), std::nullopt},
      {e80 + "\xC3\xA9", std::nullopt},
      {emoji80 + "a", std::nullopt},
      {"", std::nullopt},
      {" \t\r\n\xC2\xA0", std::nullopt},
      {"bad \xFF byte", std::nullopt},  // not UTF-8: could not be shown or synced
      {"cut \xE2\x82", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = vault_label_check(c.label);
    if (c.want) {
      // ASSERT ends the test here, because dereferencing a result without a value would be
      // undefined.
      ASSERT_TRUE(got.has_value()) << c.label;
      EXPECT_EQ(*got, *c.want);
    } else {
      ASSERT_FALSE(got.has_value()) << c.label;
      EXPECT_EQ(got.error().code(), ErrorCode::invalid_input);
      EXPECT_EQ(got.error().detail(), "a vault label needs 1 to 80 characters");
    }
  }
}

TEST(VaultLabelCharacters, FileNamesAndLettersOrDigits) {
  // The two answers are independent: "notes." has letters yet no extension, so it is not a file
  // name.
  struct Case { std::string text; bool file; bool alnum; };
  const Case cases[] = {
      {"report.pdf", true, true},
      {"archive.tar.gz", true, true},
      {"photo.JPEG2000", true, true},        // 8 characters
      {"photo.JPEG20001", false, true},      // 9
      {"note.\xC3\xA9t\xC3\xA9", true, true}, // a Unicode extension counts characters
      {"x.\xD9\xA3", true, true},            // ARABIC-INDIC DIGIT THREE
      {".bashrc", false, true},
      {"notes.", false, true},
      {"a.b-c", false, true},
      {"a.\xFF", false, true},               // a stray byte is neither letter nor digit
      {"plain", false, true},
      {"\xE2\x80\xA2\xE2\x80\xA2 -- !", false, false},
      {"\xE2\x85\xA7", false, true},         // ROMAN NUMERAL EIGHT: numeric
      {"\xE6\x97\xA5", false, true},         // a CJK ideograph: alphabetic
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vault_label_looks_like_file(c.text), c.file) << c.text;
    EXPECT_EQ(vault_text_has_alnum(c.text), c.alnum) << c.text;
  }
}

}  // namespace
}  // namespace quillory
