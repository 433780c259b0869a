/*
 * Parses a theme's ground text in a fixed order: trim, check the leading #, check the length,
 * check each digit, and only then compute the components.
 */
#include "desktop/payloads/answers/ground_color.h"

#include "core/text/unicode.h"

namespace quillory {

namespace {

// ASCII only: a locale or a wider digit set must not widen what is accepted.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::uint8_t color_component_from_hex(std::string_view digits, std::size_t first, std::size_t width) {
  // Multiplying by 17 repeats the digit: a is 10, and 170 is 0xaa.
  if (width == 1) return static_cast<std::uint8_t>(hex_value(digits[first]) * 17);
  return static_cast<std::uint8_t>(hex_value(digits[first]) * 16 + hex_value(digits[first + 1]));
}

std::optional<GroundColor> ground_color_from_text(std::string_view text) {
  const std::string_view trimmed = text_trim_white_space(text);
  if (trimmed.empty() || trimmed.front() != '#') return std::nullopt;
  const std::string_view digits = trimmed.substr(1);
  if (digits.size() != 3 && digits.size() != 6 && digits.size() != 8) return std::nullopt;
  // hex_value gives -1 for a non-digit and color_component_from_hex does not test for it, so the
  // whole text is checked first.
  for (const char c : digits) {
    if (hex_value(c) < 0) return std::nullopt;
  }
  // The width also spaces the components: three digits start at 0, 1 and 2, the longer forms at 0,
  // 2 and 4, with alpha at 6.
  const std::size_t width = digits.size() == 3 ? 1 : 2;
  GroundColor color;
  color.red = color_component_from_hex(digits, 0, width);
  color.green = color_component_from_hex(digits, width, width);
  color.blue = color_component_from_hex(digits, 2 * width, width);
  if (digits.size() == 8) color.alpha = color_component_from_hex(digits, 3 * width, width);
  return color;
}

}  // namespace quillory
