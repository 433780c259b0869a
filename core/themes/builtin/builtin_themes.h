// The 22 built-in themes as the core knows them: their sheets and names,
// their portable copies (a self-contained package with the token values in
// theme.json and every font face the sheet names, with its licence), and the
// recognition of installed themes and packages that are copies of a built-in.
// The canonical theme table is built once, on first use, under a one-time
// guard; everything else is a pure function. Any thread.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors/errors.h"
#include "core/themes/package/theme_package.h"

namespace quillory {

// The sheet of one of the 22 ids (byte for byte), else none.
[[nodiscard]] std::optional<std::string_view> builtin_theme_css(std::string_view id);

// "Legal pad", "Torn paper", else the text with an ASCII first letter upper-cased.
[[nodiscard]] std::string builtin_theme_name(std::string_view id);

// "Unknown built-in theme." for any other id (retired ids included).
[[nodiscard]] Result<ThemePackage> builtin_theme_package(std::string_view id);
[[nodiscard]] Result<ThemePackage> builtin_portable_package(std::string_view id, std::string_view sheet);

// The built-in an installed theme is an unchanged copy of ("polaroid" and
// "liquidglass" read as snapshot and glassy), else none.
[[nodiscard]] std::optional<std::string> builtin_copy_origin(const ThemePackage& theme);

// Whether the package is a faithful copy of a built-in's portable copy,
// under any id: same comparable tokens after the rename, and every font.
[[nodiscard]] bool package_is_builtin_copy(const ThemePackage& package);

// The font tokens of a built-in's copy with their portable family names
// turned back into the plain family names (light, dark).
[[nodiscard]] std::pair<std::map<std::string, std::string>, std::map<std::string, std::string>>
font_tokens_restore_builtin(std::string_view id, std::map<std::string, std::string> light,
                            std::map<std::string, std::string> dark);

struct CanonicalTheme {
  std::string id;
  std::string css;
  std::vector<std::string> fonts;  // the copy's asset names, ascending
};

// The 22 rows in built-in order.
[[nodiscard]] std::span<const CanonicalTheme> canonical_theme_table();

// F in double or single quotes becomes "P"; without a space in F, F between
// word boundaries becomes P.
[[nodiscard]] std::string css_font_family_rename(std::string_view text, std::string_view family,
                                                 std::string_view portable);

}  // namespace quillory
