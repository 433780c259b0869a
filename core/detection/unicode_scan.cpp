/*
 * Steps through UTF-8 one code point at a time and tests character properties on the result.
 * utf8_decode is the base: counting, tokenizing and trimming advance by the length it returns, and
 * utf8_prev uses it to confirm a backward step. The property tests settle ASCII with plain range
 * comparisons and ask ICU about the rest. Full lower-casing goes through an ICU case map kept per
 * thread, with ASCII-only folding as the fallback.
 */
#include "core/detection/unicode_scan.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>

#include <memory>

namespace quillory::detect {

// The first byte is read without a length check, so `at` must be less than text.size().
Decoded utf8_decode(std::string_view text, std::size_t at) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const unsigned char b0 = s[at];
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // C0, C1 and F5 to FF can't lead a valid sequence, so they end in the last branch with stray
  // continuation bytes. `min` is the smallest code point that needs the chosen length.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    return {0xFFFD, 1};
  }
  if (at + len > n) return {0xFFFD, 1};
  for (std::size_t i = 1; i < len; ++i) {
    const unsigned char b = s[at + i];
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    // Each continuation byte adds six bits. For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Turns away overlong forms, surrogates and values past the Unicode range. E0 80 80 has the
  // right shape but gives 0, which is below its min of 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
  return {cp, len};
}

std::size_t utf8_prev(std::string_view text, std::size_t at) {
  std::size_t p = at - 1;
  std::size_t steps = 0;
  while (p > 0 && steps < 3 && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) {
    --p;
    ++steps;
  }
  // Only accept the lead byte when it really spans up to `at`.
  if (utf8_decode(text, p).len == at - p) return p;
  // The tail is malformed, so step back one byte, the same amount a forward scan takes for a bad
  // byte. For "a" followed by a stray 0x80 and at = 2, the loop reaches 0, the length there is 1
  // and not 2, and the answer is 1.
  return at - 1;
}

bool utf8_is_boundary(std::string_view text, std::size_t at) {
  // The end of the text is a boundary, and so is offset 0 of an empty text. An offset past the end
  // is not.
  if (at == 0 || at >= text.size()) return at <= text.size();
  return (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

std::size_t utf8_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); i += utf8_decode(text, i).len) ++n;
  return n;
}

bool is_white_space(char32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  return u_isUWhiteSpace(static_cast<UChar32>(cp)) != 0;
}

bool is_numeric(char32_t cp) {
  if (cp < 0x80) return cp >= '0' && cp <= '9';
  const auto t = u_charType(static_cast<UChar32>(cp));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool is_alphabetic(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC) != 0;
}

bool is_alphanumeric(char32_t cp) { return is_alphabetic(cp) || is_numeric(cp); }

bool is_uppercase(char32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z';
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_UPPERCASE) != 0;
}

bool is_lowercase(char32_t cp) {
  if (cp < 0x80) return cp >= 'a' && cp <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_LOWERCASE) != 0;
}

namespace {
struct CaseMapCloser {
  void operator()(UCaseMap* m) const { ucasemap_close(m); }
};
}  // namespace

std::string to_lower_full(std::string_view text) {
  bool ascii = true;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  std::string out(text);
  if (ascii) {
    for (char& c : out) c = ascii_lower(c);
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  // Opened once per thread and closed when the thread ends. If opening fails, the null stays, so
  // later calls on that thread take the ASCII fallback as well.
  thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", 0, &status));
  if (!map) {
    for (char& c : out) c = ascii_lower(c);
    return out;
  }
  status = U_ZERO_ERROR;
  const auto len = static_cast<int32_t>(text.size());
  // A measuring pass: with no buffer, ICU reports overflow and returns the size needed, so
  // overflow is the expected result here. The size can differ from the input's, since U+0130 takes
  // two bytes and its lower-case form takes three.
  int32_t need = ucasemap_utf8ToLower(map.get(), nullptr, 0, text.data(), len, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
    for (char& c : out) c = ascii_lower(c);
    return out;
  }
  out.assign(static_cast<std::size_t>(need), '\0');
  // The measuring pass leaves an overflow error in status, and ICU calls do nothing when they are
  // handed a failing status.
  status = U_ZERO_ERROR;
  ucasemap_utf8ToLower(map.get(), out.data(), need, text.data(), len, &status);
  if (U_FAILURE(status)) {
    // `out` was resized and perhaps partly written, so the fallback starts again from the input.
    out.assign(text);
    for (char& c : out) c = ascii_lower(c);
  }
  return out;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Bytes outside A-Z and a-z must match exactly, so accented letters that differ in case compare
// unequal.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool ascii_istarts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii_iequals(text.substr(0, prefix.size()), prefix);
}

// Offsets are bytes and `end` is exclusive: " ab c" gives {1,3} and {4,5}. The last token has no
// white space after it and is closed after the loop.
std::vector<Token> whitespace_tokens(std::string_view text) {
  std::vector<Token> out;
  // Prose averages well over six bytes per word; one reservation spares the
  // repeated regrowth of a large list.
  out.reserve(text.size() / 6 + 1);
  std::size_t i = 0;
  std::size_t start = 0;
  bool in = false;
  while (i < text.size()) {
    Decoded d = utf8_decode(text, i);
    const bool ws = is_white_space(d.cp);
    if (!ws && !in) {
      start = i;
      in = true;
    } else if (ws && in) {
      out.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(i)});
      in = false;
    }
    i += d.len;
  }
  if (in) out.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(text.size())});
  return out;
}

// Blank text gives an empty range at the end of the text, because the forward pass consumes it all
// first.
Range trim_white_space(std::string_view text) {
  return trim_while_not(text, [](char32_t cp) { return !is_white_space(cp); });
}

}  // namespace quillory::detect
