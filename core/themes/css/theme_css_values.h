// The value reader: the asset URLs that one CSS value names, refusing the
// functions that could reach outside a theme package. Pure, any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"

namespace quillory {

inline constexpr std::string_view kThemeCssValueError = "unsupported CSS value or asset function.";

// Each URL's argument (decoded), in the order met, duplicates included.
[[nodiscard]] Result<std::vector<std::string>> theme_css_value_assets(std::string_view value);

}  // namespace quillory
