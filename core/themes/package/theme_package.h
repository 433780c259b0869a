// A theme package held in memory, and the rule for its asset names.
// Plain values; the name rule is a pure function, any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/themes/package/theme_manifest.h"

namespace quillory {

struct ThemePackage {
  ThemeManifest manifest;
  std::string css;
  // Asset name ("preview.png", "images/<file>", "fonts/<file>") to bytes,
  // in byte order of the name.
  std::map<std::string, std::string> assets;
};

// What an install does when the package's id is taken; numbered as the
// page's policy strings are listed: "reject", "replace", "keepBoth".
enum class ThemeCollisionPolicy : std::uint8_t { reject, replace, keep_both };

inline constexpr std::size_t kThemeMaxAssets = 128;
inline constexpr std::size_t kThemeMaxExpandedBytes = 33554432;
inline constexpr std::size_t kThemeMaxPictureBytes = 8388608;
inline constexpr std::size_t kThemeMaxFontBytes = 4194304;
inline constexpr std::size_t kThemeMaxManifestBytes = 65536;
inline constexpr std::size_t kThemeMaxCssBytes = 262144;

// "preview.png", images/<file>.png|webp or fonts/<file>.woff2, the file name
// 1 to 120 bytes of a-z, 0-9, "-", "." and "_", one ".", not leading, a
// stem that is no device name.
[[nodiscard]] bool theme_asset_name_is_valid(std::string_view name);

}  // namespace quillory
