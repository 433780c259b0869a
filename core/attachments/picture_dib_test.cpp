// Clipboard bitmaps to PNG: the pixel forms other programs use, and hostile
// headers refused before any pixel buffer is made.
#include "core/attachments/picture_dib.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/attachments/picture_decode.h"

namespace quillory {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Overwrites bytes in place, so the buffer must already reach past at + 3; the tests also use it
// to spoil one field of a good header.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// A 40-byte info header followed by `tail` (palette or masks, then pixels).
Bytes dib(std::int32_t w, std::int32_t h, std::uint16_t bits, std::uint32_t compression, const Bytes& tail,
          std::uint32_t colours_used = 0) {
  Bytes b(40, 0);
  put32(b, 0, 40);
  put32(b, 4, static_cast<std::uint32_t>(w));
  // The cast keeps the two's complement bits, so a height of -2 is stored as 0xfffffffe and read
  // back as top-down.
  put32(b, 8, static_cast<std::uint32_t>(h));
  put16(b, 12, 1);
  put16(b, 14, bits);
  put32(b, 16, compression);
  put32(b, 32, colours_used);
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

Bytes rgba_of_png(const Bytes& png) {
  auto image = picture_decode_rgba(png);
  EXPECT_TRUE(image.has_value());
  // The EXPECT above does not stop the test, so a failed decode returns an empty buffer, which
  // then fails the caller's comparison instead of dereferencing nothing.
  return image ? Bytes(image->pixels.begin(), image->pixels.end()) : Bytes{};
}

// 2 x 2, bottom-up rows: the first row in the data is the picture's last.
TEST(ClipboardDib, PixelFormatsBecomeTheSamePicture) {
  const Bytes want = {255, 0, 0, 255, 0, 255, 0, 255,  // top: red, green
                      0, 0, 255, 255, 255, 255, 255, 255};  // bottom: blue, white
  const Bytes bgr24 = {255, 0, 0, 255, 255, 255, 0, 0,  // bottom row + 2 padding bytes
                       0, 0, 255, 0, 255, 0, 0, 0};
  // Every fourth byte is 0, yet `want` has alpha 255 throughout, so this form passes only through
  // the fallback that makes an all-zero alpha channel opaque.
  const Bytes bgrx32 = {255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0};
  // The same pixels with the red and green row first, to be used with a height of -2.
  Bytes top_down = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
  // Palette: 0 red, 1 green, 2 blue, 3 white; one byte per pixel, rows padded to 4.
  const Bytes paletted = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0,
                          2, 3, 0, 0, 0, 1, 0, 0};
  Bytes file = dib(2, 2, 24, 0, bgr24);
  Bytes with_file_header(14, 0);
  with_file_header[0] = 'B';
  with_file_header[1] = 'M';
  // The offset counts from the start of the file: 14 bytes of file header plus 40 of info header.
  put32(with_file_header, 10, 54);
  with_file_header.insert(with_file_header.end(), file.begin(), file.end());

  const struct {
    std::string name;
    Bytes bytes;
  } cases[] = {
      {"24 bits", dib(2, 2, 24, 0, bgr24)},
      {"32 bits, unused fourth byte", dib(2, 2, 32, 0, bgrx32)},
      {"24 bits top-down", dib(2, -2, 24, 0, top_down)},
      {"8 bits with a palette", dib(2, 2, 8, 0, paletted, 4)},
      {"a whole BMP file", with_file_header},
  };
  for (const auto& c : cases) {
    auto png = clipboard_dib_to_png(c.bytes);
    ASSERT_TRUE(png.has_value()) << c.name;
    // The PNG is decoded again, so the comparison is about pixels and does not depend on how the
    // encoder compressed them.
    EXPECT_EQ(rgba_of_png(*png), want) << c.name;
  }
}

TEST(ClipboardDib, HostileHeadersAreRefusedWithoutAllocating) {
  // Exactly one padded row for a 1 x 1 bitmap of 24 bits: (24 + 31) / 32 * 4 = 4 bytes. Cases
  // built on it therefore fail for the field they change and not for lack of data.
  const Bytes one_pixel = {1, 2, 3, 0};
  Bytes short_header = dib(1, 1, 24, 0, one_pixel);
  // 12 is not among the header sizes read_layout accepts, though 40 bytes are really there.
  put32(short_header, 0, 12);
  Bytes bad_planes = dib(1, 1, 24, 0, one_pixel);
  put16(bad_planes, 12, 2);
  Bytes lying_file(14, 0);
  lying_file[0] = 'B';
  lying_file[1] = 'M';
  // Large, but still within 32 bits; less the 14 header bytes it lies far past the data, which the
  // check of pixels_at against the size catches.
  put32(lying_file, 10, 4'000'000'000u);
  const Bytes ok = dib(1, 1, 24, 0, one_pixel);
  lying_file.insert(lying_file.end(), ok.begin(), ok.end());

  // Each entry meets a different input condition. 100,000 x 100,000 pixels would need
  // 40,000,000,000 bytes of RGBA, far above the limit; 4 x 4 at 24 bits needs 4 rows of 12 bytes
  // where only 4 bytes follow; 16 palette entries exceed the 2 that one bit can address.
  const struct {
    std::string name;
    Bytes bytes;
  } cases[] = {
      {"100,000 x 100,000 pixels", dib(100'000, 100'000, 32, 0, one_pixel)},
      {"rows longer than the data", dib(4, 4, 24, 0, one_pixel)},
      {"width of 2^31 - 1 with one row", dib(0x7fffffff, 1, 1, 0, Bytes(8, 0))},
      {"no pixels at all", dib(1, 1, 24, 0, {})},
      {"cut inside the header", Bytes(ok.begin(), ok.begin() + 30)},
      {"0 bits per pixel", dib(1, 1, 0, 0, one_pixel)},
      {"7 bits per pixel", dib(1, 1, 7, 0, one_pixel)},
      {"64 bits per pixel", dib(1, 1, 64, 0, Bytes(8, 0))},
      {"run-length compressed", dib(1, 1, 8, 1, Bytes(8, 0))},
      {"bit fields on 24 bits", dib(1, 1, 24, 3, Bytes(16, 0))},
      {"palette larger than the bit count allows", dib(1, 1, 1, 0, Bytes(64, 0), 16)},
      {"zero width", dib(0, 1, 24, 0, one_pixel)},
      {"negative width", dib(-1, 1, 24, 0, one_pixel)},
      {"zero height", dib(1, 0, 24, 0, one_pixel)},
      {"a 12-byte core header", short_header},
      {"two planes", bad_planes},
      {"file header pointing past the end", lying_file},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    auto png = clipboard_dib_to_png(c.bytes);
    ASSERT_FALSE(png.has_value()) << c.name;
    // The text matters: a bitmap that got as far as the encoder and failed there would carry a
    // different message.
    EXPECT_EQ(png.error().detail(), "the clipboard's picture could not be read") << c.name;
  }
}

}  // namespace
}  // namespace quillory
