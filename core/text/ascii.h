// Character tests and case folding of the ASCII letters and digits alone.
// Names, keys and URL schemes are ASCII by their rules; the <cctype> tests
// follow the process locale, which may count other bytes as letters.
#pragma once

namespace quillory {

[[nodiscard]] constexpr bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
[[nodiscard]] constexpr bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
[[nodiscard]] constexpr bool ascii_alnum(char c) { return ascii_alpha(c) || ascii_digit(c); }
[[nodiscard]] constexpr char ascii_to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace quillory
