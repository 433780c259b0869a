// The records of installed themes as the listing and the install answer them:
// one theme ready for the page, a folder that was not listed and why, and a
// whole listing. Plain values, safe to copy between threads.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/themes/package/theme_manifest.h"

namespace quillory {

// A theme's ground colour for each mode: "#" and 3, 6 or 8 hexadecimal
// digits, as written in the sheet.
struct ThemeGround {
  std::optional<std::string> light;
  std::optional<std::string> dark;
  bool operator==(const ThemeGround&) const = default;
};

struct ThemeEntry {
  std::string id;
  std::string name;
  std::string css;  // the style sheet the page loads
  ThemeGround ground;
  std::optional<ThemeManifest> metadata;  // none for a legacy folder
  bool legacy = false;
};

// A folder that was not listed ("themes" when the whole folder failed).
struct SkippedTheme {
  std::string id;
  std::string problem;
};

struct InstalledThemes {
  std::vector<ThemeEntry> themes;     // in byte order of the folder names
  std::vector<SkippedTheme> skipped;  // in the same order
  std::vector<std::string> added;     // catalogue themes the user added
};

}  // namespace quillory
