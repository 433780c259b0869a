// The small colour language of theme tokens: hexadecimal colours, rgb() and
// rgba(), white/black/transparent, var() with a fallback and
// color-mix(in srgb, ...) with optional percentages that may be tokens; and
// the WCAG 2 contrast ratio. Pure functions, any thread.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quillory {

// Channels 0-255 (never rounded), alpha 0-1.
struct ThemeColor {
  double r = 0;
  double g = 0;
  double b = 0;
  double alpha = 1;
  bool operator==(const ThemeColor&) const = default;
};

// Custom property name ("--ink") to value text, the later declaration winning.
using ThemeTokenMap = std::map<std::string, std::string>;

// An error is one of the language's reason texts ("missing color token" ...).
using ThemeColorResult = std::expected<ThemeColor, std::string_view>;

[[nodiscard]] ThemeColorResult theme_color_eval(std::string_view expression, const ThemeTokenMap& tokens,
                                                unsigned depth);

[[nodiscard]] std::expected<std::pair<ThemeColor, std::optional<double>>, std::string_view> color_mix_operand_eval(
    std::string_view operand, const ThemeTokenMap& tokens, unsigned depth);

// The text laid over the ground laid over white; always 1 or more.
[[nodiscard]] double contrast_ratio(const ThemeColor& text, const ThemeColor& ground);

}  // namespace quillory
