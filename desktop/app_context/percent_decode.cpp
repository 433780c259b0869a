/*
 * Decodes in a single pass, copying bytes outside escapes unchanged; one malformed escape discards
 * the whole result.
 */
#include "desktop/app_context/percent_decode.h"

namespace quillory::app_context {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Keeps both digit reads in bounds: for "%2", 0 + 2 >= 2 answers none.
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hex_value(text[i + 1]);
    int lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "%2D" gives 2 * 16 + 13 = 45, "-"; "%00" puts a NUL byte into the result.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

}  // namespace quillory::app_context
