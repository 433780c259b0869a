// The contrast check of a theme: the colours the page gives to a fixed set
// of text-on-ground pairs, worked out from the theme's tokens and rules over
// the shared base sheet, measured in light and in dark mode. Rule selectors
// of both sheets are normalised before matching, so quoting and spacing do
// not hide a rule the page applies. Pure functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/themes/contrast/theme_color.h"
#include "core/themes/css/theme_css_selectors.h"

namespace quillory {

struct ContrastFailure {
  std::string mode;  // "light", "dark" or "both"
  std::string label;
  std::optional<double> ratio;
  std::optional<std::string> reason;  // when there is no ratio
  double threshold = 4.5;
  bool operator==(const ContrastFailure&) const = default;
};

// Every failing pair, light ones first; empty when the theme passes.
[[nodiscard]] std::vector<ContrastFailure> theme_contrast_check(std::string_view theme_id, std::string_view sheet);

// "<mode> mode: <label> — <detail>.[ Plus <n> more contrast checks.]"
[[nodiscard]] std::string contrast_failure_message(const std::vector<ContrastFailure>& failures);

// Declarations of the rules one of whose selectors is wanted, in source
// order; "background" is kept under "background-color". With custom_only,
// only names of two or more characters that begin "--".
[[nodiscard]] ThemeTokenMap rule_declarations_collect(const std::vector<CssSelectorRule>& rules,
                                                      const std::vector<std::string>& wanted, bool custom_only);

}  // namespace quillory
