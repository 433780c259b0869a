// The theme id rules: the theme id rule, the built-in themes, whether an id
// names an installed theme folder, and which of a stored catalogue list are
// added catalogue themes. Plain rules below the store, so that the stacks'
// theme checks and the settings share them; reading the catalogue setting
// itself is core/themes/theme_catalog.h.
// Pure functions apart from the folder test; any thread.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/value/json_value.h"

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

// The 22 built-in ids and the two retired ids ("polaroid", "liquidglass"),
// which can be neither installed over nor removed.
[[nodiscard]] bool theme_id_is_reserved(std::string_view id);

// True when the id is valid, not reserved and <themes_dir>/<id>/theme.css is
// a regular file, links followed. The rule is checked first, so an id can
// never name a path outside the themes folder. Nothing is read.
[[nodiscard]] bool theme_is_installed(const std::filesystem::path& themes_dir, std::string_view id);

// The catalogue themes (built-ins other than the five core ones) named by the
// string elements of a stored "catalog_themes" value, each once, in built-in
// order; retired ids, duplicates and anything else are dropped. No value, or
// one that is not an array, answers an empty list.
[[nodiscard]] std::vector<std::string> theme_catalog_ids(const std::optional<nlohmann::json>& stored);

}  // namespace quillory
