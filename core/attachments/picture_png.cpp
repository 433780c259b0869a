// PNG encoding of decoded clipboard pictures (libpng's simplified API).
#include "core/attachments/picture_png.h"

#include <png.h>
#include <stdio.h>
#include <stdlib.h>

#include <optional>


namespace quillory {

namespace {

// A stdio stream over a buffer that grows as the encoder writes, so the
// picture is compressed once; writing to memory would need its size first,
// which only a second full compression can tell.
class GrowingBuffer {
 public:
  GrowingBuffer() : stream_(open_memstream(&data_, &size_)) {}
  ~GrowingBuffer() {
    if (stream_ != nullptr) fclose(stream_);
    free(data_);
  }
  GrowingBuffer(const GrowingBuffer&) = delete;
  GrowingBuffer& operator=(const GrowingBuffer&) = delete;

  [[nodiscard]] FILE* stream() const { return stream_; }

  // Flushes and closes the stream; the bytes written, or none on a failure.
  [[nodiscard]] std::optional<std::vector<std::uint8_t>> finish() {
    const bool closed = fclose(stream_) == 0;
    stream_ = nullptr;
    if (!closed) return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data_);
    return std::vector<std::uint8_t>(bytes, bytes + size_);
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  FILE* stream_;
};

}  // namespace

Result<std::vector<std::uint8_t>> picture_rgba_to_png(const RgbaImage& image) {
  auto not_written = [] { return fail(CoreError::invalid_input("the clipboard's picture could not be written as a PNG")); };
  GrowingBuffer buffer;
  if (buffer.stream() == nullptr) return not_written();
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  const bool written = png_image_write_to_stdio(&png, buffer.stream(), 0, image.pixels.data(), 0, nullptr) != 0;
  png_image_free(&png);
  if (!written) return not_written();
  auto out = buffer.finish();
  if (!out || out->empty()) return not_written();
  return std::move(*out);
}

Result<std::vector<std::uint8_t>> picture_to_png(std::span<const std::uint8_t> bytes) {
  auto image = picture_decode_rgba(bytes);
  if (!image) return fail(CoreError::invalid_input("the clipboard's picture could not be read"));
  return picture_rgba_to_png(*image);
}

}  // namespace quillory
