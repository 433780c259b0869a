// Clipboard bitmaps as PNG: a device-independent bitmap (the info header and
// what follows it) or a whole BMP file ("BM" and its file header first), as
// other programs put screenshots on the clipboard.
//
// Read: info headers of 40, 52, 56, 108 and 124 bytes; 1, 4 and 8 bits per
// pixel with a palette, 16 (5-5-5), 24 and 32 bits per pixel, uncompressed or
// with bit-field masks (16 and 32 bits); rows bottom-up or top-down. The
// dimensions and the size of the pixel rows are checked against the bytes
// given before any pixel buffer exists. A 32-bit bitmap whose alpha bytes are
// all zero is taken as opaque. Pure function, safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/errors/errors.h"

namespace quillory {

// PNG bytes; `invalid_input` "the clipboard's picture could not be read" for
// a bitmap that is damaged, truncated, of an unread form or too large, "the
// clipboard's picture could not be written as a PNG" when encoding fails.
[[nodiscard]] Result<std::vector<std::uint8_t>> clipboard_dib_to_png(std::span<const std::uint8_t> bytes);

}  // namespace quillory
