// The ground colour of an installed theme, read from the text its entry
// carries (the `--ground` token of its light or dark token set), which a
// window paints as its background before the page does.
//
// Accepted: "#" and exactly 3, 6 or 8 ASCII hex digits (either case), with
// Unicode White_Space around it; "#abc" reads as "#aabbcc"; alpha is opaque
// unless the eight-digit form gives it. Anything else gives no colour, and the
// caller falls back to the theme's built-in ground colour.
// Pure; any thread may call these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillory {

struct GroundColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;

  bool operator==(const GroundColor&) const = default;
};

// Component value of the `width` (1 or 2) hex digits of `digits` starting at
// `first`: one digit d gives d * 17, two digits 16 * first + second. The
// digits must be hex digits and lie inside `digits`.
[[nodiscard]] std::uint8_t color_component_from_hex(std::string_view digits, std::size_t first, std::size_t width);

// The colour of a ground text, or none when the text is not one.
[[nodiscard]] std::optional<GroundColor> ground_color_from_text(std::string_view text);

}  // namespace quillory
