// One asset of an installed theme, read for the page's `theme` scheme: a
// picture or font that the theme's own style sheet refers to.
//
// Refused: built-in and retired ids, names outside the asset-name rule, a
// themes folder, theme folder or asset folder that is a link, a mount point
// or not a folder, a theme whose theme.json names another id, a path that
// resolves outside the theme's folder, a file over its limit (8 MiB for a
// picture, 4 MiB for a font) and bytes that are not of the kind the name
// claims. Every file is opened below its folder's descriptor without
// following links. Takes no lock: an asset read while its theme is being
// replaced reads whichever folder is in place, or fails.
// Blocking file work: call from a worker.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/errors/errors.h"

namespace quillory {

struct ThemeAsset {
  std::string bytes;
  std::string content_type;  // "image/png", "image/webp" or "font/woff2"
};

// `asset`: "preview.png", "images/<file>" or "fonts/<file>". A refusal is an
// invalid_input error whose detail is the sentence.
[[nodiscard]] Result<ThemeAsset> theme_asset_read(const std::filesystem::path& themes_dir, std::string_view id,
                                                  std::string_view asset);

}  // namespace quillory
