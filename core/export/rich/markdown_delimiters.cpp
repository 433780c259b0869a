#include "core/export/rich/markdown_delimiters.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>

namespace quillory {
namespace {

// Readers disagree on symbols (currency, ©, °, arrows, emoji): newer ones
// count them as punctuation for flanking, older ones as letters, and some
// that judge UTF-16 code units see a symbol outside the Basic Multilingual
// Plane (most emoji) as a letter. A mark is only written where it holds
// every way.
enum class Symbols : unsigned char { letters, punctuation, basic_plane_punctuation };

bool symbol(char32_t c) {
  if (c < 0x80) return false;
  const auto type = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
  return type == U_MATH_SYMBOL || type == U_CURRENCY_SYMBOL || type == U_MODIFIER_SYMBOL || type == U_OTHER_SYMBOL;
}

bool punctuation(char32_t c, Symbols symbols) {
  if (c < 0x80) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
  }
  if (u_ispunct(static_cast<UChar32>(c)) != 0) return true;
  if (symbols == Symbols::basic_plane_punctuation) return c <= 0xFFFF && symbol(c);
  return symbols == Symbols::punctuation && symbol(c);
}


bool left_flanking(char32_t before, char32_t after, Symbols s) {
  return !markdown_white_space(after) &&
         (!punctuation(after, s) || markdown_white_space(before) || punctuation(before, s));
}

bool right_flanking(char32_t before, char32_t after, Symbols s) {
  return !markdown_white_space(before) &&
         (!punctuation(before, s) || markdown_white_space(after) || punctuation(after, s));
}

bool can_open(char c, char32_t before, char32_t after, Symbols s) {
  const bool left = left_flanking(before, after, s);
  if (c == '_') return left && (!right_flanking(before, after, s) || punctuation(before, s));
  return left;
}

bool can_close(char c, char32_t before, char32_t after, Symbols s) {
  const bool right = right_flanking(before, after, s);
  if (c == '_') return right && (!left_flanking(before, after, s) || punctuation(after, s));
  return right;
}

constexpr std::array<Symbols, 3> kReaders = {Symbols::letters, Symbols::punctuation, Symbols::basic_plane_punctuation};

bool can_open(char c, char32_t before, char32_t after) {
  return std::all_of(kReaders.begin(), kReaders.end(), [&](Symbols s) { return can_open(c, before, after, s); });
}

bool can_close(char c, char32_t before, char32_t after) {
  return std::all_of(kReaders.begin(), kReaders.end(), [&](Symbols s) { return can_close(c, before, after, s); });
}

// A neighbour made of the same character would join the mark's run.
bool holds(std::string_view mark, char32_t before, char32_t first, char32_t last, char32_t after) {
  const auto c = static_cast<char32_t>(mark[0]);
  if (before == c || first == c || last == c || after == c) return false;
  return can_open(mark[0], before, first) && can_close(mark[0], last, after);
}

}  // namespace

bool markdown_closes(std::string_view mark, char32_t last, char32_t after) {
  if (mark[0] != '~' && after == '~') after = 'a';
  return can_close(mark[0], last, after);
}

// Punctuation to every reader; a symbol may read as a letter.
bool markdown_alphanumeric_like(char32_t c) { return !markdown_white_space(c) && !punctuation(c, Symbols::letters); }

bool markdown_white_space(char32_t c) {
  if (c == '\t' || c == '\n' || c == '\f' || c == '\r') return true;
  return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

MarkdownDelimiters markdown_delimiters(MarkdownMark kind, char32_t before, char32_t first, char32_t last,
                                       char32_t after) {
  // A reader with strikethrough takes a "~" just outside an emphasis mark as
  // it takes a letter; being a mark or escaped text, it cannot be replaced.
  const bool tilde_before = kind != MarkdownMark::strike && before == '~';
  const bool tilde_after = kind != MarkdownMark::strike && after == '~';
  if (tilde_before) before = 'a';
  if (tilde_after) after = 'a';
  // The usual mark first, so that text that reads right keeps its form.
  std::array<std::string_view, 2> marks = {"~~", "~~"};
  if (kind == MarkdownMark::emphasis) marks = {"_", "*"};
  if (kind == MarkdownMark::strong) marks = {"**", "__"};
  for (const std::string_view mark : marks) {
    if (holds(mark, before, first, last, after)) return {mark};
  }
  // No mark holds as the text stands: punctuation inside the span meets a
  // letter outside it. A reference in place of that letter reads as
  // punctuation, which lets the run open or close and changes no text.
  // A mark inside the span (a nested one) must not join the run; one beside
  // it matters less, since it is written after its own neighbours are known.
  MarkdownDelimiters d{kind == MarkdownMark::emphasis ? "*" : kind == MarkdownMark::strong ? "**" : "~~"};
  if (kind != MarkdownMark::strike && (first == '*' || last == '*' ||
                                       ((before == '*' || after == '*') && first != '_' && last != '_'))) {
    d.mark = kind == MarkdownMark::emphasis ? "_" : "__";
  }
  d.reference_before = !tilde_before && markdown_alphanumeric_like(before) && !can_open(d.mark[0], before, first);
  d.reference_after = !tilde_after && markdown_alphanumeric_like(after) && !can_close(d.mark[0], last, after);
  return d;
}

}  // namespace quillory
