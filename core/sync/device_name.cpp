#include "core/sync/device_name.h"

#include "core/text/unicode.h"

namespace quillory {

namespace {

// Characters that are invisible or reorder text; control characters are the
// short-name rule's own refusal.
bool invisible(char32_t c) {
  return c == 0xAD || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || c == 0x2060 ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// Decodes well-formed UTF-8 (checked by the caller).
template <class F>
void for_each_char(std::string_view s, F&& f) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    f(c);
    i += n;
  }
}

}  // namespace

std::optional<std::string> device_name_valid(std::string_view name) {
  auto trimmed = text_short_name_valid(name);  // trim, UTF-8, 1..64 characters, no control characters
  if (!trimmed) return std::nullopt;
  bool ok = true;
  for_each_char(*trimmed, [&ok](char32_t c) { ok = ok && !invisible(c); });
  if (!ok) return std::nullopt;
  return trimmed;
}

}  // namespace quillory
