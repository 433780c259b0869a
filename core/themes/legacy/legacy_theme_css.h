// The check of a legacy theme's style sheet, used as written: every rule
// scoped to the theme (a nested rule once read against its parent, as the
// browser reads it), no other theme's animation renamed, and the light and
// dark --ground colours picked for the theme list. A walk over the sheet's
// CSS tokens (so strings, comments, url() and blocks end where the browser
// ends them), iterative, with an explicit limit of 64 nested at-rule blocks.
// Pure, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/themes/package/theme_entry.h"

namespace quillory {

inline constexpr std::size_t kLegacyAtRuleDepthLimit = 64;

[[nodiscard]] Result<ThemeGround> legacy_theme_css_check(std::string_view css, std::string_view theme_id);

// Words joined by single spaces, cut to 80 characters and "…".
[[nodiscard]] std::string css_excerpt(std::string_view text);

}  // namespace quillory
