// Holding a package style sheet to the theme contract: rules scoped to the
// theme, aimed at the page's structural slots, painting only through slots
// the contrast check sees, decorations behind the controls, values within
// the bounds on paint cost and reach, and only the package's own pictures
// and fonts. The first breach is the one sentence.
// Pure functions, any thread.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "core/errors/errors.h"

namespace quillory {

// `assets` is the package's asset map (only its names are read).
[[nodiscard]] Status theme_contract_check(std::string_view theme_id, std::string_view css,
                                          const std::map<std::string, std::string>& assets);

// The value ends in px (8-48), rem or em (0.6-3) or % (60-300) and the text
// before the unit is a CSS number in those bounds.
[[nodiscard]] bool font_size_in_bounds(std::string_view value);

}  // namespace quillory
