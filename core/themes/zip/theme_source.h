// Reading a theme source into a validated package: a folder or a ZIP file the
// user picked, or the bytes of a ZIP downloaded from the theme shelf. A theme
// ZIP may come from anyone: every structural check, limit and name rule is
// applied before any entry is inflated, each entry is read through its limit
// plus one byte, and nothing is ever written anywhere; the package is held in
// memory. Blocking work: call from a worker. Each failure is one user sentence.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/errors/errors.h"
#include "core/themes/package/theme_package.h"

namespace quillory {

inline constexpr std::size_t kThemeZipMaxBytes = 34603008;  // 33 MiB
inline constexpr std::size_t kThemeZipMinEntries = 2;
inline constexpr std::size_t kThemeZipMaxEntries = 132;

[[nodiscard]] Result<ThemePackage> theme_source_inspect(std::string_view zip);

// A real folder is read as a package folder; anything else as a ZIP file.
[[nodiscard]] Result<ThemePackage> theme_source_open(const std::filesystem::path& path);

}  // namespace quillory
