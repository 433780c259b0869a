// Which emphasis and strikethrough marks a CommonMark reader accepts around a
// text, by the delimiter-run flanking rules: a run opens only when it is
// left-flanking and closes only when it is right-flanking (with the stricter
// rule for "_" inside words), judged by the code points on either side, a
// line's start or end counting as white space. Symbols (currency, arrows,
// emoji) are punctuation to newer readers and letters to older ones; a mark
// is taken only where it holds either way.
//
// The renderer asks for the marks of one span, knowing the code point before
// it, its first and last code points and the one after it; the answer says
// which mark to write and whether the neighbours must be written as numeric
// character references (which read as punctuation) for the marks to hold.
// Pure; any thread.
#pragma once

#include <string_view>

namespace quillory {

// A line's start or end, for the neighbours.
inline constexpr char32_t kMarkdownLineEdge = 0x0A;

enum class MarkdownMark : unsigned char { emphasis, strong, strike };

struct MarkdownDelimiters {
  std::string_view mark;          // written before and after the span
  bool reference_before = false;  // write the code point before as "&#N;"
  bool reference_after = false;   // write the code point after as "&#N;"
};

[[nodiscard]] MarkdownDelimiters markdown_delimiters(MarkdownMark kind, char32_t before, char32_t first,
                                                     char32_t last, char32_t after);

// Whether a closing mark after `last` and before `after` closes its span.
[[nodiscard]] bool markdown_closes(std::string_view mark, char32_t last, char32_t after);

// Neither white space nor punctuation to every reader (a symbol counts as a
// letter to some): beside a mark that needs punctuation there, it is written
// as a numeric character reference.
[[nodiscard]] bool markdown_alphanumeric_like(char32_t c);

// Unicode white space as a CommonMark reader sees it (Zs, tab, line feed,
// form feed, carriage return).
[[nodiscard]] bool markdown_white_space(char32_t c);

}  // namespace quillory
