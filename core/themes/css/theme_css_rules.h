// Reading a theme style sheet into a flat list of rules, in a strict mode for
// package style sheets and a lenient one for built-in sheets and the contrast
// check. A failure is the one sentence of its mode; nothing partial is kept.
// Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"

namespace quillory {

struct ThemeCssDeclaration {
  std::string name;   // the property, escapes resolved, case kept
  std::string value;  // its source text, trimmed, never empty
  bool operator==(const ThemeCssDeclaration&) const = default;
};

struct ThemeCssRule {
  // The selector list, or "@font-face" and what follows it; comments at its
  // top level become one space each, trimmed.
  std::string prelude;
  std::vector<ThemeCssDeclaration> declarations;
  bool nested = false;  // stood inside an at-rule block
  bool operator==(const ThemeCssRule&) const = default;
};

inline constexpr std::string_view kThemeCssStrictError = "theme.css has invalid or unsupported CSS syntax.";
inline constexpr std::string_view kThemeCssLenientError = "theme.css has invalid CSS syntax.";

// Strict: only @media and @supports group rules; every at-rule needs a block;
// @font-face rules are kept.
[[nodiscard]] Result<std::vector<ThemeCssRule>> theme_css_parse_rules(std::string_view css);

// Lenient: @container, @layer and @scope group rules too, @keyframes blocks
// are passed over, @font-face rules are dropped.
[[nodiscard]] Result<std::vector<ThemeCssRule>> theme_css_parse_rules_lenient(std::string_view css);

// The text of a slice of style sheet as the readers keep it: comments at the
// slice's top level become one space, blocks and other tokens stay as
// written, the whole trimmed of Unicode White_Space.
[[nodiscard]] std::string theme_css_source_text(std::string_view slice);

}  // namespace quillory
