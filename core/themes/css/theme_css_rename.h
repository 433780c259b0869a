// Moving a theme style sheet to another id (its scope strings, its own
// animation and font family names), and the comparable token list by which
// two sheets are found equal. Pure functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"

namespace quillory {

inline constexpr std::string_view kThemeRenameError = "The theme could not be renamed safely.";

// new_id when name == old_id; new_id + "-" + rest when name is old_id + "-"
// + rest; otherwise the name.
[[nodiscard]] std::string theme_name_rename(std::string_view name, std::string_view old_id, std::string_view new_id);

// The sheet written back token by token with the theme's names moved from
// old_id to new_id. in_font_family starts the walk inside a font-family value
// (for a font token's value). Blocks deeper than 32 levels, or a url( that is
// not one string, fail.
[[nodiscard]] Result<std::string> theme_css_rename(std::string_view css, std::string_view old_id,
                                                   std::string_view new_id, bool in_font_family);

// Each token's written form, comments left out, runs of white space one " ",
// closers as items of their own, white space trimmed from both ends; none
// when blocks nest deeper than 32 levels.
[[nodiscard]] std::optional<std::vector<std::string>> css_comparable_tokens(std::string_view css);

}  // namespace quillory
