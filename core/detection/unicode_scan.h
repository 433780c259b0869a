// Character-level helpers the detectors share: UTF-8 stepping and the Unicode
// properties (White_Space, alphanumeric, case) they test, always through ICU and
// never through the user's locale. Offsets are byte offsets into UTF-8 text.
//
// Every function is pure and may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::detect {

// One decoded character: its code point and its length in bytes. A byte that
// does not start a valid sequence decodes as U+FFFD of length 1, so a scan
// always moves forward.
struct Decoded {
  char32_t cp;
  std::size_t len;
};

[[nodiscard]] Decoded utf8_decode(std::string_view text, std::size_t at);
// The start of the character that ends at `at` (at > 0).
[[nodiscard]] std::size_t utf8_prev(std::string_view text, std::size_t at);
[[nodiscard]] bool utf8_is_boundary(std::string_view text, std::size_t at);
// Number of Unicode scalar values.
[[nodiscard]] std::size_t utf8_count(std::string_view text);

[[nodiscard]] bool is_white_space(char32_t cp);    // Unicode White_Space
[[nodiscard]] bool is_alphanumeric(char32_t cp);   // Alphabetic or a number (Nd, Nl, No)
[[nodiscard]] bool is_alphabetic(char32_t cp);
[[nodiscard]] bool is_numeric(char32_t cp);         // Nd, Nl, No
[[nodiscard]] bool is_uppercase(char32_t cp);
[[nodiscard]] bool is_lowercase(char32_t cp);

// Full lower-casing in the root locale.
[[nodiscard]] std::string to_lower_full(std::string_view text);
[[nodiscard]] char ascii_lower(char c);
[[nodiscard]] bool ascii_iequals(std::string_view a, std::string_view b);
[[nodiscard]] bool ascii_istarts_with(std::string_view text, std::string_view prefix);

// A maximal run of characters that are not White_Space.
struct Token {
  std::uint32_t start;
  std::uint32_t end;
};
[[nodiscard]] std::vector<Token> whitespace_tokens(std::string_view text);

// [start, end) of the text with White_Space removed at both ends.
struct Range {
  std::size_t start;
  std::size_t end;
};
[[nodiscard]] Range trim_white_space(std::string_view text);
// Trims characters for which `keep` is false at both ends.
template <class Keep>
[[nodiscard]] Range trim_while_not(std::string_view text, Keep keep) {
  std::size_t s = 0;
  std::size_t e = text.size();
  while (s < e) {
    Decoded d = utf8_decode(text, s);
    if (keep(d.cp)) break;
    s += d.len;
  }
  while (e > s) {
    std::size_t p = utf8_prev(text, e);
    if (keep(utf8_decode(text, p).cp)) break;
    e = p;
  }
  return {s, e};
}

}  // namespace quillory::detect
