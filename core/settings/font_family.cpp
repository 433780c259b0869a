// Font-family list test, with ICU's character properties.
#include "core/settings/font_family.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "core/text/unicode.h"

namespace quillory {

namespace {

// The Alphabetic property is wider than the letter categories and also takes in many combining
// vowel signs, which names in some scripts need. Digits do not have it, so the number categories
// are tested separately.
bool is_letter_or_digit(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// An unquoted family name: letters, digits, spaces and hyphens only.
bool plain_name(std::string_view piece) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(piece.data());
  const auto length = static_cast<std::int32_t>(piece.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    // Moves `i` past the whole sequence and sets `c` negative when the bytes are malformed, so the
    // test below must come before any property lookup.
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
    if (c != ' ' && c != '-' && !is_letter_or_digit(c)) return false;
  }
  return true;
}

bool quoted_name(std::string_view piece) {
  // Two quotes and at least one byte between them. This also refuses a lone quote, which would
  // otherwise match itself as both front and back.
  if (piece.size() < 3) return false;
  const char quote = piece.front();
  if ((quote != '"' && quote != '\'') || piece.back() != quote) return false;
  const std::string_view inside = piece.substr(1, piece.size() - 2);
  return inside.find_first_of("\"'") == std::string_view::npos;
}

}  // namespace

bool font_family_list_valid(std::string_view text) {
  if (!text_utf8_valid(text) || text_trim_white_space(text).empty()) return false;
  if (text.find('\\') != std::string_view::npos) return false;
  // Lowers ASCII letters only, which leaves the bytes of longer UTF-8 sequences as they are. The
  // copy serves the search for banned text; the pieces are cut from the original.
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  constexpr std::array<std::string_view, 3> kBanned = {"url(", "expression(", "/*"};
  // Searches the whole text because `quoted_name` does not look for these: 'url(x)' in quotes
  // would pass it.
  for (auto banned : kBanned) {
    if (lower.find(banned) != std::string::npos) return false;
  }
  std::size_t start = 0;
  while (true) {
    // Splits at commas inside quotes too, so 'A, B' becomes two pieces with one quote each, and
    // both fail. A trailing comma leaves an empty last piece, which is refused as well.
    const std::size_t comma = text.find(',', start);
    const std::string_view piece =
        text_trim_white_space(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (piece.empty() || !(quoted_name(piece) || plain_name(piece))) return false;
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

}  // namespace quillory
