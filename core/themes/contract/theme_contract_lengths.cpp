// Border widths and spacing read from the value's tokens.
#include "core/themes/contract/theme_contract_lengths.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "core/themes/css/css_number.h"
#include "core/themes/css/css_tokenizer.h"

namespace quillory {
namespace {

// Decides from a value's tokens whether border widths and letter or word spacing stay within fixed
// limits. The border check walks the tokens, fails on the first bad width and remembers whether it
// saw a written width or a var(), which settles the answer at the end. The spacing check accepts a
// single length and compares its absolute size. Both read numbers through number_of, which takes a
// token's text from the source string, so tokens and source must belong together.
constexpr double kMaxBorderPx = 16;
constexpr double kMaxSpacingPx = 8;
constexpr double kMaxSpacingEm = 0.5;

// CSS units and keywords ignore ASCII case, so "2PX" must be judged like "2px".
bool ascii_iequal(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

bool any_of_names(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::ranges::any_of(names, [&](std::string_view n) { return ascii_iequal(name, n); });
}

std::optional<double> number_of(const CssToken& t, std::string_view source) {
  return css_number_read(css_number_text(t, source));
}

}  // namespace

bool theme_property_sets_border_width(std::string_view property) {
  return property == "border" || property == "border-top" || property == "border-right" ||
         property == "border-bottom" || property == "border-left" || property == "border-width";
}

bool theme_border_widths_in_bounds(std::string_view property, std::string_view value) {
  const std::vector<CssToken> tokens = css_tokenize(value);
  bool width_written = false;
  bool var_at_top = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const CssToken& t = tokens[i];
    switch (t.kind) {
      case CssTokenKind::dimension: {
        const auto n = number_of(t, value);
        if (!ascii_iequal(t.value, "px") || !n || *n < 0 || *n > kMaxBorderPx) return false;
        width_written = true;
        break;
      }
      case CssTokenKind::number: {
        const auto n = number_of(t, value);
        // A number without a unit is a length only when it is zero.
        if (!n || *n != 0) return false;
        width_written = true;
        break;
      }
      case CssTokenKind::percentage:
        return false;
      case CssTokenKind::ident:
        if (any_of_names(t.value, {"thin", "medium", "thick"})) width_written = true;
        break;
      case CssTokenKind::function:
        // This must be caught at the function token, because the jump at the end of the loop skips
        // the arguments.
        if (any_of_names(t.value, {"calc", "-webkit-calc", "min", "max", "clamp"})) return false;
        if (ascii_iequal(t.value, "var")) var_at_top = true;
        break;
      default:
        break;
    }
    // What stands inside a function or bracket (a colour's arguments) is no width.
    if (t.opens_block()) i = t.block_end;
  }
  if (!var_at_top) return true;
  // "1px solid var(--line)" passes because the width is written out; "solid var(--line)" fails,
  // and so does any var() at the top level of border-width.
  return property != "border-width" && width_written;
}

bool theme_spacing_in_bounds(std::string_view value) {
  if (value == "normal") return true;
  const std::vector<CssToken> tokens = css_tokenize(value);
  const CssToken* length = nullptr;
  for (const CssToken& t : tokens) {
    if (t.is_space_or_comment()) continue;
    // A second token that is neither space nor comment means more than one length.
    if (length != nullptr) return false;
    length = &t;
  }
  if (length == nullptr) return false;
  const auto n = number_of(*length, value);
  if (!n) return false;
  // The limits hold in both directions, so "-0.5em" passes and "-9px" fails.
  const double size = std::fabs(*n);
  if (length->kind == CssTokenKind::number) return size == 0;
  if (length->kind != CssTokenKind::dimension) return false;
  if (ascii_iequal(length->value, "px")) return size <= kMaxSpacingPx;
  if (ascii_iequal(length->value, "em") || ascii_iequal(length->value, "rem")) return size <= kMaxSpacingEm;
  return false;
}

}  // namespace quillory
