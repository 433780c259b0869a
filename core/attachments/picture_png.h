// Clipboard pictures as PNG: whatever the clipboard delivered (PNG, JPEG, GIF
// or WebP) is decoded and written out as a PNG, the one form the rest of the
// program relies on. Safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/attachments/picture_decode.h"
#include "core/errors/errors.h"

namespace quillory {

// PNG bytes of the picture; `invalid_input` "the clipboard's picture could not
// be read" when it does not decode (or is too large to), "the clipboard's
// picture could not be written as a PNG" when encoding fails.
[[nodiscard]] Result<std::vector<std::uint8_t>> picture_to_png(std::span<const std::uint8_t> bytes);

// Decoded pixels written out as PNG; the second error above when that fails.
[[nodiscard]] Result<std::vector<std::uint8_t>> picture_rgba_to_png(const RgbaImage& image);

}  // namespace quillory
