/*
 * Walks UTF-8 by lead and continuation bytes, without decoding, to turn character counts into byte
 * counts.
 */
#include "core/claude/claude_chars.h"

namespace quillory {
namespace {

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::size_t claude_chars_prefix_bytes(std::string_view text, std::size_t chars) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < chars && at < text.size(); ++n) at += claude_char_length_at(text, at);
  return at;
}

// Each step goes back one byte and then over continuation bytes to the lead byte, so one four-byte
// emoji at the end counts as 4.
std::size_t claude_chars_suffix_bytes(std::string_view text, std::size_t chars) {
  std::size_t at = text.size();
  for (std::size_t n = 0; n < chars && at > 0; ++n) {
    --at;
    while (at > 0 && continuation(text[at])) --at;
  }
  return text.size() - at;
}

// Inside the text the answer is at least 1, whatever byte stands there, so a loop that advances by
// it ends.
std::size_t claude_char_length_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  std::size_t end = at + 1;
  while (end < text.size() && continuation(text[end])) ++end;
  return end - at;
}

}  // namespace quillory
