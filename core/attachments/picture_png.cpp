// PNG encoding of decoded clipboard pictures (libpng's simplified API).
#include "core/attachments/picture_png.h"

#include <png.h>

#include "core/attachments/picture_decode.h"

namespace quillory {

Result<std::vector<std::uint8_t>> picture_to_png(std::span<const std::uint8_t> bytes) {
  auto image = picture_decode_rgba(bytes);
  if (!image) return fail(CoreError::invalid_input("the clipboard's picture could not be read"));
  auto not_written = [] { return fail(CoreError::invalid_input("the clipboard's picture could not be written as a PNG")); };

  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image->width;
  png.height = image->height;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // A first call with no buffer measures the PNG.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image->pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return not_written();
  }
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image->pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return not_written();
  }
  out.resize(size);
  png_image_free(&png);
  return out;
}

}  // namespace quillory
