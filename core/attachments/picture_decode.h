// Decoding PNG, JPEG, GIF and WebP pictures into 8-bit RGBA pixels.
//
// The type comes from the magic bytes; every decoder reads the picture's
// dimensions first and refuses, before any pixel buffer exists, a picture whose
// RGBA pixels would take more than kPictureDecodeMaxBytes. A GIF gives its
// first frame. Pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/attachments/zeroed_bytes.h"

namespace quillory {

// Decoding may allocate at most this many bytes for the picture's pixels.
inline constexpr std::size_t kPictureDecodeMaxBytes = 536'870'912;

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ZeroedBytes pixels;  // width * height * 4, rows top to bottom, not premultiplied; all zero before decoding
};

// Whether a picture of these dimensions may be decoded.
[[nodiscard]] bool picture_dimensions_allowed(std::uint64_t width, std::uint64_t height);

// The picture's pixels, or none when it is no picture of the four types, is
// damaged, or is too large to decode.
[[nodiscard]] std::optional<RgbaImage> picture_decode_rgba(std::span<const std::uint8_t> bytes);

}  // namespace quillory
