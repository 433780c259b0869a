// Compiling a theme style sheet for the page: the sheet written back token by
// token with every asset URL in the form the page maps to the theme's files.
// Pure, any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/errors/errors.h"

namespace quillory {

inline constexpr std::string_view kThemeCssCompileError = "theme.css asset URLs could not be compiled.";

// url("quillory-theme-asset:<id>/<reference>"), or url("<reference>") for a
// reference that begins "data:".
[[nodiscard]] std::string theme_css_asset_url(std::string_view theme_id, std::string_view reference);

[[nodiscard]] Result<std::string> theme_css_compile_assets(std::string_view theme_id, std::string_view css);

}  // namespace quillory
