// Text operations on selector lists and rule preludes: the two splits at
// top-level commas (each with its own rules), the scoped-selector test, the
// normalised selectors that rule matching compares, and declaration text.
// Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/themes/css/theme_css_rules.h"

namespace quillory {

// Pieces at commas outside quotes (no escapes) and outside () and [] (depth
// never below 0); slices of the text, not trimmed; blank pieces left out.
[[nodiscard]] std::vector<std::string_view> theme_css_split_selectors(std::string_view selectors);

// Whether the selector (leading white space aside) begins with
// [data-theme="<id>"] or [data-theme='<id>'] not followed by a letter, digit
// or "-".
[[nodiscard]] bool theme_selector_is_scoped(std::string_view selector, std::string_view theme_id);

// Pieces at the separator outside quotes and at depth 0 of (), [] and {}
// (brackets counted without matching kinds, the depth may fall below 0); a
// backslash makes the next character count for nothing. Each piece trimmed;
// at least one piece.
[[nodiscard]] std::vector<std::string> css_split_top_level(std::string_view text, char separator);

// Each piece with runs of white space made one space (ends dropped) and
// apostrophes made quotation marks.
[[nodiscard]] std::vector<std::string> theme_selector_normalise(std::vector<std::string> pieces);

struct CssSelectorRule {
  std::vector<std::string> selectors;
  std::vector<ThemeCssDeclaration> declarations;
};

[[nodiscard]] std::vector<CssSelectorRule> theme_rules_prepare_selectors(std::vector<ThemeCssRule> rules);

// Appends name:value; for each declaration, nothing between them.
void css_declarations_join(std::string& out, std::vector<ThemeCssDeclaration> declarations);

}  // namespace quillory
