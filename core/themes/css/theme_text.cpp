// Unicode White_Space walking with ICU's property data.
#include "core/themes/css/theme_text.h"

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace quillory {
namespace {

// The character at pos (negative when ill-formed) and the offset after it.
UChar32 char_at(std::string_view text, std::size_t pos, std::size_t& next) {
  // U8_NEXT works on bytes with 32-bit offsets, hence the casts. pos must be below the text's
  // size, which the callers check first. Ill-formed input still moves the offset on, so their
  // loops end.
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  auto i = static_cast<std::int32_t>(pos);
  const auto length = static_cast<std::int32_t>(text.size());
  UChar32 c = 0;
  U8_NEXT(s, i, length, c);
  next = static_cast<std::size_t>(i);
  return c;
}

// Ill-formed bytes come as a negative value and count as not white, so they stay part of a word.
bool white(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

}  // namespace

std::size_t text_find_white_space(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = 0;
    // pos is the byte offset where the character starts, so a caller can cut the text there
    // without splitting a character.
    if (white(char_at(text, pos, next))) return pos;
    pos = next;
  }
  return std::string_view::npos;
}

std::size_t text_white_space_prefix(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = 0;
    if (!white(char_at(text, pos, next))) break;
    pos = next;
  }
  return pos;
}

bool text_starts_with_white_space(std::string_view text) {
  if (text.empty()) return false;
  std::size_t next = 0;
  return white(char_at(text, 0, next));
}

std::vector<std::string_view> text_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  // npos means "between words". For " a  b" the word opens at 1, closes at 2 as "a", and "b" opens
  // at 4.
  std::size_t word_start = std::string_view::npos;
  while (pos < text.size()) {
    std::size_t next = 0;
    const bool is_white = white(char_at(text, pos, next));
    if (is_white && word_start != std::string_view::npos) {
      words.push_back(text.substr(word_start, pos - word_start));
      word_start = std::string_view::npos;
    } else if (!is_white && word_start == std::string_view::npos) {
      word_start = pos;
    }
    pos = next;
  }
  // The last word has no white space after it to close it, so it is added here.
  if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
  return words;
}

// Counts characters but cuts at bytes: the first character of "éa" is two bytes long. A count
// beyond the text's length returns all of it.
std::string_view text_first_chars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) {
    std::size_t next = 0;
    char_at(text, pos, next);
    pos = next;
  }
  return text.substr(0, pos);
}

}  // namespace quillory
