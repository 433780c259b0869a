#include "core/themes/package/theme_picture_size.h"

#include <webp/decode.h>

namespace quillory {
namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

std::uint32_t big_endian_at(std::string_view bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

}  // namespace

std::optional<std::uint64_t> theme_picture_pixels(std::string_view bytes) {
  // A PNG's first chunk is its header: the width and height follow the signature, the length and "IHDR".
  if (bytes.size() >= 24 && bytes.starts_with(kPngSignature) && bytes.substr(12, 4) == "IHDR") {
    return std::uint64_t{big_endian_at(bytes, 16)} * big_endian_at(bytes, 20);
  }
  WebPBitstreamFeatures features{};
  if (WebPGetFeatures(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &features) == VP8_STATUS_OK &&
      features.width > 0 && features.height > 0) {
    return static_cast<std::uint64_t>(features.width) * static_cast<std::uint64_t>(features.height);
  }
  return std::nullopt;
}

}  // namespace quillory
