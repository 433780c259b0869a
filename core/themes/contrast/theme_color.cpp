// Colour evaluation and the contrast ratio.
#include "core/themes/contrast/theme_color.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/text/unicode.h"
#include "core/themes/css/css_number.h"
#include "core/themes/css/theme_css_selectors.h"

namespace quillory {
namespace {

// Depths 0 to 16 are evaluated. A cycle such as --a: var(--b) with --b: var(--a) ends here instead
// of recursing without end, and a longer chain without a cycle gets the same error.
constexpr unsigned kDepthLimit = 17;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Three or six digits give an opaque colour; a fourth pair is the alpha. In the short form each
// digit is doubled, so #f80 becomes ff, 88, 00, which is 255, 136, 0.
std::optional<ThemeColor> hex_color(std::string_view digits) {
  if (digits.size() != 3 && digits.size() != 4 && digits.size() != 6 && digits.size() != 8) return std::nullopt;
  std::vector<int> pairs;
  const bool short_form = digits.size() <= 4;
  for (std::size_t i = 0; i < digits.size(); i += short_form ? 1 : 2) {
    const int hi = hex_digit(digits[i]);
    const int lo = short_form ? hi : hex_digit(digits[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    pairs.push_back(hi * 16 + lo);
  }
  ThemeColor c{static_cast<double>(pairs[0]), static_cast<double>(pairs[1]), static_cast<double>(pairs[2]), 1};
  if (pairs.size() == 4) c.alpha = pairs[3] / 255.0;
  return c;
}

// Spaces, commas and slashes all separate alike, so "0, 0, 0, .5" and "0 0 0 / .5" read as the
// same four numbers.
std::optional<ThemeColor> rgb_color(std::string_view inside) {
  std::vector<double> numbers;
  std::size_t i = 0;
  while (i < inside.size()) {
    auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == ',' || c == '/'; };
    while (i < inside.size() && separator(inside[i])) ++i;
    std::size_t j = i;
    while (j < inside.size() && !separator(inside[j])) ++j;
    if (j > i) {
      const auto n = css_number_read(inside.substr(i, j - i));
      if (!n) return std::nullopt;
      numbers.push_back(*n);
    }
    i = j;
  }
  if (numbers.size() != 3 && numbers.size() != 4) return std::nullopt;
  for (int k = 0; k < 3; ++k) {
    // Written as a negated range so that a NaN would be refused as well. Out-of-range channels are
    // an error, not clamped.
    if (!(numbers[k] >= 0 && numbers[k] <= 255)) return std::nullopt;
  }
  ThemeColor c{numbers[0], numbers[1], numbers[2], 1};
  if (numbers.size() == 4) {
    if (!(numbers[3] >= 0 && numbers[3] <= 1)) return std::nullopt;
    c.alpha = numbers[3];
  }
  return c;
}

// Undoes the sRGB transfer curve as WCAG 2 defines it, because luminance has to be summed from
// linear light.
double linear(double channel) {
  const double s = channel / 255.0;
  return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

double luminance(double r, double g, double b) { return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b); }

}  // namespace

// Tries each form of the language in turn and recurses with a higher depth for each var() and
// color-mix() operand. The errors it creates are string literals, so the returned views stay
// valid.
ThemeColorResult theme_color_eval(std::string_view expression, const ThemeTokenMap& tokens, unsigned depth) {
  if (depth >= kDepthLimit) return std::unexpected("color variable cycle");
  const std::string_view e = text_trim_white_space(expression);
  if (e == "white") return ThemeColor{255, 255, 255, 1};
  if (e == "black") return ThemeColor{0, 0, 0, 1};
  if (e == "transparent") return ThemeColor{0, 0, 0, 0};
  if (e.size() >= 5 && e.starts_with("var(") && e.ends_with(")")) {
    const std::vector<std::string> pieces = css_split_top_level(e.substr(4, e.size() - 5), ',');
    const auto found = tokens.find(pieces[0]);
    // A token that exists is final: if its value fails to evaluate, that error is returned and the
    // fallback is not tried.
    if (found != tokens.end()) return theme_color_eval(found->second, tokens, depth + 1);
    if (pieces.size() >= 2) return theme_color_eval(pieces[1], tokens, depth + 1);
    return std::unexpected("missing color token");
  }
  if (e.starts_with("#")) {
    if (auto c = hex_color(e.substr(1))) return *c;
  }
  if ((e.starts_with("rgb(") || e.starts_with("rgba(")) && e.ends_with(")")) {
    const std::size_t open = e.find('(');
    if (auto c = rgb_color(e.substr(open + 1, e.size() - open - 2))) return *c;
    return std::unexpected("unsupported color expression");
  }
  if (e.size() > 10 && e.starts_with("color-mix(") && e.ends_with(")")) {
    const std::vector<std::string> pieces = css_split_top_level(e.substr(10, e.size() - 11), ',');
    if (pieces.size() != 3 || pieces[0] != "in srgb") return std::unexpected("unsupported color expression");
    auto first = color_mix_operand_eval(pieces[1], tokens, depth);
    if (!first) return std::unexpected(first.error());
    auto second = color_mix_operand_eval(pieces[2], tokens, depth);
    if (!second) return std::unexpected(second.error());
    const auto [c1, given1] = *first;
    const auto [c2, given2] = *second;
    double p1 = 50;
    double p2 = 50;
    // A single percentage leaves the rest to the other colour, and none at all means half each.
    // For color-mix(in srgb, black 20%, white), p2 becomes 80 and each channel 255 * 0.8 = 204.
    if (given1 && given2) {
      p1 = *given1;
      p2 = *given2;
    } else if (given1) {
      p1 = *given1;
      p2 = 100 - p1;
    } else if (given2) {
      p2 = *given2;
      p1 = 100 - p2;
    }
    const double sum = p1 + p2;
    // Only two explicit zero percentages get here, since otherwise the sum is 100 or above zero.
    if (sum == 0) return std::unexpected("zero color-mix weights");
    // Channels are weighted by alpha so that a transparent operand adds no colour of its own.
    // Mixing #f00 40% with transparent gives w1 = 0.4 and w2 = 0, so red stays 255 and the alpha
    // becomes 0.4.
    const double w1 = p1 * c1.alpha / sum;
    const double w2 = p2 * c2.alpha / sum;
    const double a = w1 + w2;
    // Both weighted alphas are zero, and the division below would be by zero.
    if (a == 0) return ThemeColor{0, 0, 0, 0};
    return ThemeColor{(c1.r * w1 + c2.r * w2) / a, (c1.g * w1 + c2.g * w2) / a, (c1.b * w1 + c2.b * w2) / a, a};
  }
  return std::unexpected("unsupported color expression");
}

// Splits an operand into its colour and an optional percentage. An empty optional tells the caller
// that no weight was written, which differs from 0%.
std::expected<std::pair<ThemeColor, std::optional<double>>, std::string_view> color_mix_operand_eval(
    std::string_view operand, const ThemeTokenMap& tokens, unsigned depth) {
  const std::vector<std::string> pieces = css_split_top_level(operand, ' ');
  const std::string& last = pieces.back();
  // A var() counts as a percentage only when something precedes it. In "var(--c-pink) var(--tint)"
  // the second is the weight, while a lone var(--paper) is the colour.
  const bool has_percentage =
      pieces.size() >= 2 && !last.empty() && (last.ends_with("%") || (last.starts_with("var(") && last.size() >= 4));
  if (!has_percentage) {
    auto c = theme_color_eval(operand, tokens, depth + 1);
    if (!c) return std::unexpected(c.error());
    return std::pair{*c, std::optional<double>()};
  }
  // The colour is the operand without its last piece.
  const std::string_view trimmed = text_trim_white_space(operand);
  auto c = theme_color_eval(text_trim_white_space(trimmed.substr(0, trimmed.size() - last.size())), tokens, depth + 1);
  if (!c) return std::unexpected(c.error());
  unsigned counter = depth + 1;
  if (counter > 16) return std::unexpected("percentage variable cycle");
  std::string piece = last;
  // A percentage token may point to another token. The hops count on from the current depth, so a
  // cycle among them ends with an error.
  while (piece.size() > 4 && piece.starts_with("var(") && piece.ends_with(")")) {
    const auto found = tokens.find(piece.substr(4, piece.size() - 5));
    if (found == tokens.end()) return std::unexpected("missing percentage token");
    piece = found->second;
    if (++counter >= 17) return std::unexpected("percentage variable cycle");
  }
  if (!piece.ends_with("%")) return std::unexpected("unsupported percentage expression");
  const auto n = css_number_read(std::string_view(piece).substr(0, piece.size() - 1));
  if (!n || !(*n >= 0 && *n <= 100)) return std::unexpected("unsupported percentage expression");
  return std::pair{*c, std::optional<double>(*n)};
}

// Flattens the ground first, because the text is then blended over that opaque result. Black at
// alpha 0.5 as ground becomes 127.5 per channel.
double contrast_ratio(const ThemeColor& text, const ThemeColor& ground) {
  const double gr = ground.r * ground.alpha + 255 * (1 - ground.alpha);
  const double gg = ground.g * ground.alpha + 255 * (1 - ground.alpha);
  const double gb = ground.b * ground.alpha + 255 * (1 - ground.alpha);
  const double tr = text.r * text.alpha + gr * (1 - text.alpha);
  const double tg = text.g * text.alpha + gg * (1 - text.alpha);
  const double tb = text.b * text.alpha + gb * (1 - text.alpha);
  const double lt = luminance(tr, tg, tb);
  const double lg = luminance(gr, gg, gb);
  // The lighter luminance goes on top, so dark on light and light on dark are treated alike. Black
  // on white gives 1.05 / 0.05 = 21, the highest possible.
  return (std::max(lt, lg) + 0.05) / (std::min(lt, lg) + 0.05);
}

}  // namespace quillory
