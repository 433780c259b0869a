/*
 * Walks one string literal from just after its opening quote to the closing quote, the first
 * malformed unit or the end of the text. Each turn measures one escape, ASCII byte or multi-byte
 * character and, when an output is given, appends its value. The helpers report a broken unit as
 * length 0, which stops the walk with the position still at that unit's start. Callers must check
 * closed, since whatever was appended before a failure stays in the output.
 */
#include "core/json/json_string_read.h"

#include <cstdint>

#include "core/text/utf8_encode.h"

namespace quillory {

namespace {

// Four hex digits at text[at..at+4), or -1.
int hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return -1;
    }
    value = value * 16 + digit;
  }
  return value;
}

// The length of the escape at text[at] (a backslash), or 0 when it breaks
// the rules; its code point goes to `cp`.
std::size_t escape_at(std::string_view text, std::size_t at, std::uint32_t& cp) {
  if (at + 1 >= text.size()) return 0;
  switch (text[at + 1]) {
    case '"': cp = '"'; return 2;
    case '\\': cp = '\\'; return 2;
    case '/': cp = '/'; return 2;
    case 'b': cp = '\b'; return 2;
    case 'f': cp = '\f'; return 2;
    case 'n': cp = '\n'; return 2;
    case 'r': cp = '\r'; return 2;
    case 't': cp = '\t'; return 2;
    case 'u': break;
    default: return 0;
  }
  const int first = hex4(text, at + 2);
  // A low surrogate cannot come first; hex4's -1 for bad or missing digits is caught here too.
  if (first < 0 || (first >= 0xDC00 && first <= 0xDFFF)) return 0;
  if (first < 0xD800 || first > 0xDBFF) {
    cp = static_cast<std::uint32_t>(first);
    return 6;
  }
  if (at + 7 >= text.size() || text[at + 6] != '\\' || text[at + 7] != 'u') return 0;
  const int second = hex4(text, at + 8);
  // If the second half lacks four hex digits, hex4 gives -1, which the lower bound also rejects.
  if (second < 0xDC00 || second > 0xDFFF) return 0;
  // Each half carries ten bits: D83D followed by DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
  cp = 0x10000 + ((static_cast<std::uint32_t>(first) - 0xD800) << 10) + (static_cast<std::uint32_t>(second) - 0xDC00);
  return 12;
}

bool in(std::string_view text, std::size_t at, unsigned lo, unsigned hi) {
  if (at >= text.size()) return false;
  const auto b = static_cast<unsigned char>(text[at]);
  return b >= lo && b <= hi;
}

// The length of the multi-byte character at text[at], or 0 when it is not
// well-formed UTF-8 (as Unicode's table of well-formed sequences says).
std::size_t multibyte_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // Only the second byte's range depends on the lead: E0 and F0 raise its floor to shut out
  // overlong forms, ED lowers its ceiling to shut out surrogates, and F4 lowers it to stay within
  // U+10FFFF.
  unsigned second_lo = 0x80, second_hi = 0xBF;
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_lo = 0xA0;
    if (lead == 0xED) second_hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_lo = 0x90;
    if (lead == 0xF4) second_hi = 0x8F;
  } else {
    return 0;
  }
  if (!in(text, at + 1, second_lo, second_hi)) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!in(text, at + i, 0x80, 0xBF)) return 0;
  }
  return length;
}

}  // namespace

JsonStringRead json_string_read(std::string_view text, std::size_t open, std::string* out) {
  JsonStringRead read;
  std::size_t at = open + 1;
  while (at < text.size()) {
    const auto c = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    if (c == '"') {
      read.end = at;
      read.closed = true;
      return read;
    }
    if (c == '\\') {
      std::uint32_t cp = 0;
      length = escape_at(text, at, cp);
      if (length == 0) break;
      read.escaped = true;
      if (out != nullptr) text_append_utf8(*out, cp);
    } else if (c < 0x20) {
      break;
    } else {
      length = c < 0x80 ? 1 : multibyte_at(text, at);
      if (length == 0) break;
      if (out != nullptr) out->append(text.substr(at, length));
    }
    at += length;
  }
  read.end = at;
  return read;
}

}  // namespace quillory
