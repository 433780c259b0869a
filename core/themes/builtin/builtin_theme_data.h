// The constant data of the built-in themes, embedded at build time: their
// sheets (in built-in order), the 79 font faces in table order with their
// WOFF2 bytes, and the 14 font licences. Read-only, any thread.
#pragma once

#include <span>
#include <string_view>

namespace quillory {

struct BuiltinThemeSheet {
  std::string_view id;
  std::string_view css;
};

struct BuiltinFontFace {
  std::string_view family;       // as the sheets write it: "JetBrains Mono"
  std::string_view slug;         // "jetbrains-mono"
  std::string_view file;         // "<slug>-<subset>-<weight>-normal.woff2"
  std::string_view descriptors;  // "font-style: normal; font-display: swap; font-weight: 400;" ...
  std::string_view data;         // the WOFF2 bytes
};

struct BuiltinFontLicense {
  std::string_view slug;
  std::string_view text;
};

[[nodiscard]] std::span<const BuiltinThemeSheet> builtin_theme_sheets();
[[nodiscard]] std::span<const BuiltinFontFace> builtin_font_faces();
[[nodiscard]] std::span<const BuiltinFontLicense> builtin_font_licenses();

}  // namespace quillory
