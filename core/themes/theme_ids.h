// What the settings need to know about themes: the theme id rule, the
// built-in themes, whether an id names an installed theme folder, and which
// catalogue themes the user has added.
//
// The themes subsystem owns these rules; this module keeps only the part the
// appearance settings and the theme shelf list rely on, with the same names
// and meanings, so the themes module can take them over unchanged.
// Pure functions apart from the folder test and the catalogue read; any thread.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

// The five themes every PC has, whatever the catalogue holds.
inline constexpr std::array<std::string_view, 5> kCoreThemeIds = {"basic", "sticky", "jotter", "admiral", "bubble"};

// All 22 built-in themes: the five core ones, then the catalogue themes.
inline constexpr std::array<std::string_view, 22> kBuiltinThemeIds = {
    "basic",   "sticky",   "jotter",  "admiral",   "bubble",     "starship", "halftone", "comic",
    "terminal", "blueprint", "receipt", "snapshot", "chalkboard", "zine",     "arcade",   "legalpad",
    "newsprint", "frosted",  "torn",    "notepad",   "glassy",     "orbit"};

// 1 to 40 bytes, a lower-case letter a-z first, then a-z, 0-9 and "-", not
// ending with "-".
[[nodiscard]] bool theme_id_is_valid(std::string_view id);

[[nodiscard]] bool theme_is_builtin(std::string_view id);
[[nodiscard]] bool theme_is_core(std::string_view id);

// False for an id that breaks the rule and for a built-in id; otherwise
// whether <themes_dir>/<id>/theme.css exists. The rule is checked first, so an
// id can never name a path outside the themes folder.
[[nodiscard]] bool theme_is_installed_folder(const std::filesystem::path& themes_dir, std::string_view id);

// The ids in settings key "catalog_themes" (a JSON array) that name built-in
// themes other than the five core ones, in stored order. A missing setting or
// one that is not an array answers an empty list; only the database can fail.
[[nodiscard]] Result<std::vector<std::string>> theme_catalog_installed(Connection& conn);

}  // namespace quillory
