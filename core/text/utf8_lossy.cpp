/*
 * Decodes one byte at a time, holding the code point so far, how many continuation bytes are
 * needed and seen, and the range the next one must lie in.
 */
#include "core/text/utf8_lossy.h"

#include "core/text/utf8_encode.h"

namespace quillory {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

std::string text_decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  char32_t cp = 0;
  int needed = 0;
  int seen = 0;
  unsigned lower = 0x80;
  unsigned upper = 0xBF;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      if (b < 0x80) {
        out += static_cast<char>(b);
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
        cp = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        // Only the first continuation byte can have a narrower range: E0 needs A0 or more, which
        // keeps out overlong forms, and ED at most 9F, which keeps out surrogates.
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
        needed = 2;
        cp = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
        needed = 3;
        cp = b & 0x07;
      } else {
        text_append_utf8(out, kReplacement);
      }
      continue;
    }
    if (b < lower || b > upper) {
      // The subpart so far is replaced and this byte starts afresh.
      cp = 0;
      needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      text_append_utf8(out, kReplacement);
      // The state is reset, so the byte is read again as a first byte and cannot come back here:
      // E2 41 gives U+FFFD and then A.
      --i;
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    if (++seen == needed) {
      text_append_utf8(out, cp);
      cp = 0;
      needed = seen = 0;
    }
  }
  // Input that ends inside a sequence gives one U+FFFD.
  if (needed != 0) text_append_utf8(out, kReplacement);
  return out;
}

}  // namespace quillory
