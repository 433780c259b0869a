// UTF-8 walking with ICU's macros and character properties.
#include "core/text/unicode.h"

#include <cstring>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace quillory {

namespace {

// Decodes the character at `pos` and advances; a negative answer marks an
// ill-formed sequence (ICU skips it as one unit).
UChar32 next_char(std::string_view text, std::int32_t& pos) {
  UChar32 c = 0;
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  U8_NEXT(s, pos, length, c);
  return c;
}

bool is_control(UChar32 c) { return (c >= 0 && c <= 0x1F) || (c >= 0x7F && c <= 0x9F); }

}  // namespace

bool text_utf8_valid(std::string_view text) {
  // Most stored text is ASCII: skip it a word at a time before asking ICU
  // about the rest.
  std::size_t ascii = 0;
  for (; ascii + 8 <= text.size(); ascii += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + ascii, 8);
    if (word & 0x8080808080808080ULL) break;
  }
  while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
  if (ascii == text.size()) return true;
  text.remove_prefix(ascii);
  // Text larger than what ICU's 32-bit offsets reach is checked in slices
  // that end on a character boundary.
  std::int32_t pos = 0;
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
    std::size_t cut = static_cast<std::size_t>(INT32_MAX);
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text_utf8_valid(text.substr(0, cut)) && text_utf8_valid(text.substr(cut));
  }
  while (static_cast<std::size_t>(pos) < text.size()) {
    if (next_char(text, pos) < 0) return false;
  }
  return true;
}

std::size_t text_scalar_count(std::string_view text) {
  std::size_t count = 0;
  if (text_utf8_valid(text) || text.size() > static_cast<std::size_t>(INT32_MAX)) {
    // In well-formed text every byte that is not a continuation byte starts a character.
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
  }
  std::int32_t pos = 0;
  while (static_cast<std::size_t>(pos) < text.size()) {
    (void)next_char(text, pos);
    ++count;
  }
  return count;
}

std::string_view text_trim_white_space(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return text;
  std::int32_t pos = 0;
  std::int32_t start = static_cast<std::int32_t>(text.size());
  std::int32_t end = 0;
  while (static_cast<std::size_t>(pos) < text.size()) {
    const std::int32_t at = pos;
    const UChar32 c = next_char(text, pos);
    if (c < 0 || !u_isUWhiteSpace(c)) {
      if (start > at) start = at;
      end = pos;
    }
  }
  if (start >= end) return text.substr(text.size());
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::optional<std::string> text_short_name_valid(std::string_view text) {
  if (!text_utf8_valid(text)) return std::nullopt;
  const std::string_view trimmed = text_trim_white_space(text);
  // 64 characters are at most 256 bytes; a longer text fails without a walk.
  if (trimmed.empty() || trimmed.size() > 256) return std::nullopt;
  std::size_t count = 0;
  std::int32_t pos = 0;
  while (static_cast<std::size_t>(pos) < trimmed.size()) {
    if (is_control(next_char(trimmed, pos))) return std::nullopt;
    if (++count > 64) return std::nullopt;
  }
  return std::string(trimmed);
}

}  // namespace quillory
