/*
 * Shortens text for listings by walking it as UTF-8 without copying it, building only the short
 * result. Limits count characters or words, not bytes, and a character is never split. An ellipsis
 * is added only when something was left out, and comes on top of the limit.
 */
#include "core/claude/tools/claude_summary.h"

#include <cstddef>

#include "core/claude/claude_chars.h"
#include "core/text/unicode.h"

namespace quillory {
namespace {

constexpr std::size_t kFirstLineChars = 120;
constexpr std::size_t kFirstWords = 12;
constexpr std::string_view kEllipsis = "\u2026";

}  // namespace

std::string claude_first_line(std::string_view text) {
  std::size_t at = 0;
  // At the end of the text the last line may be empty, which substr still allows; the step past it
  // to size + 1 ends the loop.
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = text_trim_white_space(line);
    if (!line.empty()) {
      const std::size_t keep = claude_chars_prefix_bytes(line, kFirstLineChars);
      std::string out(line.substr(0, keep));
      if (keep < line.size()) out += kEllipsis;
      return out;
    }
    at = end + 1;
  }
  return {};
}

std::string claude_first_words(std::string_view text) {
  std::string out;
  std::size_t words = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // Skip white space, then take the run up to the next white space.
    std::size_t start = at;
    while (start < text.size()) {
      const std::size_t len = claude_char_length_at(text, start);
      // A character that trims away to nothing is white space, so words split by the same rule
      // that trims lines.
      if (!text_trim_white_space(text.substr(start, len)).empty()) break;
      start += len;
    }
    if (start >= text.size()) break;
    std::size_t end = start;
    while (end < text.size()) {
      const std::size_t len = claude_char_length_at(text, end);
      if (text_trim_white_space(text.substr(end, len)).empty()) break;
      end += len;
    }
    // Reached only once a 13th word is found, so trailing white space adds no ellipsis.
    if (words == kFirstWords) {
      out += kEllipsis;
      return out;
    }
    if (words > 0) out += ' ';
    out.append(text.substr(start, end - start));
    ++words;
    at = end;
  }
  return out;
}

}  // namespace quillory
