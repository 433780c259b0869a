// The content rules of theme assets: pictures (PNG, WebP) decode in full
// within 4096 x 4096 pixels and a 134,217,728-byte decoder allocation cap;
// fonts are bounded WOFF2 files that convert to a face FreeType opens.
// Pure functions (no files), any thread.
#pragma once

#include <string_view>

#include "core/errors/errors.h"

namespace quillory {

[[nodiscard]] Status theme_asset_validate(std::string_view name, std::string_view bytes);

// The single checks, each answering whether the bytes pass.
[[nodiscard]] bool theme_png_decodes(std::string_view bytes);
[[nodiscard]] bool theme_webp_decodes(std::string_view bytes);
[[nodiscard]] bool theme_woff2_is_bounded(std::string_view bytes);

}  // namespace quillory
