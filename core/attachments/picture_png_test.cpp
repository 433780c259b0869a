// Clipboard pictures of each type written out as PNG, and pictures refused
// before they are decoded.
#include "core/attachments/picture_png.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

#include "core/attachments/picture_decode.h"

namespace quillory {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A 4 x 2 picture of plain colours, one pixel transparent.
constexpr std::uint32_t kW = 4, kH = 2;
// Row by row: red, green, blue, white, then black, yellow, cyan and a fully transparent pixel.
// encode_gif leans on this order: the seven opaque colours come first and the transparent pixel is
// number 7.
Bytes sample_rgba() {
  return {255, 0,   0,   255, 0,   255, 0,   255, 0,   0,   255, 255, 255, 255, 255, 255,
          0,   0,   0,   255, 255, 255, 0,   255, 0,   255, 255, 255, 0,   0,   0,   0};
}

Bytes encode_png(const Bytes& rgba, std::uint32_t w, std::uint32_t h) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = w;
  img.height = h;
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only works out the size; the second call does the writing, and the
  // resize then trims to what it wrote.
  png_image_write_to_memory(&img, nullptr, &size, 0, rgba.data(), 0, nullptr);
  Bytes out(size);
  png_image_write_to_memory(&img, out.data(), &size, 0, rgba.data(), 0, nullptr);
  out.resize(size);
  return out;
}

std::optional<Bytes> decode_png_rgba(const Bytes& png, std::uint32_t& w, std::uint32_t& h) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, png.data(), png.size())) return std::nullopt;
  // Set between the two reads: the first fills in the file's own format, and changing it asks for
  // conversion to four bytes a pixel, which PNG_IMAGE_SIZE then counts. The caller's w and h
  // change only on success.
  img.format = PNG_FORMAT_RGBA;
  Bytes out(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out.data(), 0, nullptr)) return std::nullopt;
  w = img.width;
  h = img.height;
  return out;
}

Bytes encode_webp(const Bytes& rgba) {
  std::uint8_t* out = nullptr;
  // The library allocates the output, so it goes back through WebPFree once copied.
  std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), kW, kH, kW * 4, &out);
  Bytes b(out, out + size);
  WebPFree(out);
  return b;
}

Bytes encode_jpeg(const Bytes& rgba) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // Given a null buffer, libjpeg allocates one itself and leaves it to the caller; mem and size
  // are final only after jpeg_finish_compress.
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = kW;
  c.image_height = kH;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // Needs the colour space set first, and must precede the quality and sampling settings, which it
  // would overwrite.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  // No chroma subsampling, so neighbouring colours do not bleed into each other.
  for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  jpeg_start_compress(&c, TRUE);
  Bytes row(kW * 3);
  for (std::uint32_t y = 0; y < kH; ++y) {
    // Copies three of each pixel's four bytes, dropping alpha: x = 1, y = 1 takes bytes 20 to 22
    // into row bytes 3 to 5.
    for (std::uint32_t x = 0; x < kW; ++x) std::memcpy(&row[x * 3], &rgba[(y * kW + x) * 4], 3);
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes b(mem, mem + size);
  std::free(mem);
  return b;
}

// giflib's output callback: UserData is the pointer given to EGifOpen, and returning n reports
// every byte as written.
int gif_write(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

// A two-frame GIF: the sample as its first frame (palette index 7 transparent),
// then a frame that would paint everything white.
Bytes encode_gif(const Bytes& rgba) {
  Bytes out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, gif_write, &err);
  std::array<GifColorType, 8> colors{};
  std::vector<GifPixelType> pixels(kW * kH);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const std::uint8_t* p = &rgba[i * 4];
    if (p[3] == 0) {
      pixels[i] = 7;
      continue;
    }
    // Each opaque pixel of the sample gets its own palette entry, 0 to 6; the cap keeps entry 7
    // for transparency.
    pixels[i] = static_cast<GifPixelType>(i < 7 ? i : 6);
    colors[pixels[i]] = {p[0], p[1], p[2]};
  }
  ColorMapObject* map = GifMakeMapObject(8, colors.data());
  // Selects GIF89a, the version that has transparency, before the screen descriptor writes the
  // header.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, kW, kH, 3, 0, map);
  GifByteType gce[4] = {1, 0, 0, 7};  // transparent colour 7
  // A graphic control block applies to the next image only, so it has to come before the first
  // frame's descriptor.
  EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
  EGifPutImageDesc(gif, 0, 0, kW, kH, false, nullptr);
  for (std::uint32_t y = 0; y < kH; ++y) EGifPutLine(gif, &pixels[y * kW], kW);
  // Entry 3 holds the sample's white, so a decoder that went on to this frame would fail the pixel
  // comparison.
  std::vector<GifPixelType> white(kW * kH, 3);
  EGifPutImageDesc(gif, 0, 0, kW, kH, false, nullptr);
  for (std::uint32_t y = 0; y < kH; ++y) EGifPutLine(gif, &white[y * kW], kW);
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

// The CRC-32 that PNG chunks carry, one bit at a time: when the low bit is 1, 0 - 1 wraps to an
// all-ones mask and the polynomial is applied; when it is 0 the mask is 0.
std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xffffffffu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
  }
  return ~c;
}

// Most significant byte first, as PNG stores numbers: 100'000 becomes 00 01 86 a0.
void put_be32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

// A PNG that is only a signature and a valid header claiming w x h.
Bytes png_header_only(std::uint32_t w, std::uint32_t h) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  put_be32(b, 13);
  // The checksum covers the chunk's type and data but not its length, so it starts here, at byte
  // 12, and spans 17 bytes.
  const std::size_t type_at = b.size();
  b.insert(b.end(), {'I', 'H', 'D', 'R'});
  put_be32(b, w);
  put_be32(b, h);
  // Eight bits per channel, RGBA, standard compression and filter, not interlaced.
  b.insert(b.end(), {8, 6, 0, 0, 0});
  put_be32(b, crc32(&b[type_at], b.size() - type_at));
  return b;
}

// A valid GIF: one black pixel on a w x h screen.
Bytes gif_one_pixel(std::uint16_t w, std::uint16_t h) {
  // GIF numbers are little-endian: 30'000 (0x7530) is stored as 0x30, 0x75. The flag 0x80
  // announces a two-colour table, black then white. Below, the codes 4, 0 and 5 pack from the low
  // bit up into 0x144, hence 0x44, 0x01.
  Bytes b = {'G', 'I', 'F', '8', '9', 'a', std::uint8_t(w), std::uint8_t(w >> 8), std::uint8_t(h),
             std::uint8_t(h >> 8), 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
  // Image 1 x 1 at 0,0; LZW codes clear, 0, end in 3 bits each.
  b.insert(b.end(), {',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, ';'});
  return b;
}

TEST(PictureToPng, WritesEachClipboardTypeAsThePNGOfItsPixels) {
  const Bytes rgba = sample_rgba();
  struct Case {
    const char* name;
    Bytes input;
    int tolerance;       // JPEG is lossy
    bool keeps_alpha;
  };
  const Case cases[] = {
      {"png", encode_png(rgba, kW, kH), 0, true},
      {"webp", encode_webp(rgba), 0, true},
      {"gif", encode_gif(rgba), 0, true},
      {"jpeg", encode_jpeg(rgba), 8, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto png = picture_to_png(c.input);
    ASSERT_TRUE(png) << png.error().display();
    std::uint32_t w = 0, h = 0;
    auto pixels = decode_png_rgba(*png, w, h);
    ASSERT_TRUE(pixels);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    for (std::size_t i = 0; i < rgba.size(); ++i) {
      const bool alpha = i % 4 == 3;
      // i - i % 4 + 3 is the alpha byte of the same pixel: byte 29 looks at byte 31. JPEG has no
      // alpha, so it skips alpha bytes and the transparent pixel altogether; the other types still
      // have their alpha compared.
      if (!c.keeps_alpha && (alpha || rgba[i - i % 4 + 3] == 0)) continue;
      if (!alpha && rgba[i - i % 4 + 3] == 0) continue;  // colour under full transparency is free
      EXPECT_NEAR((*pixels)[i], rgba[i], c.tolerance) << "byte " << i;
    }
  }
}

TEST(PictureToPng, RefusesPicturesItCannotReadOrMustNotDecode) {
  const Bytes png = encode_png(sample_rgba(), kW, kH);
  // Half the file still holds the whole signature, so it is recognised as a PNG and has to fail in
  // decoding.
  const Bytes truncated(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
  const Bytes cases[] = {
      {},
      {'B', 'M', 0, 0, 0, 0},
      truncated,
      {0xff, 0xd8, 0xff, 0xe0, 0, 0},
      png_header_only(100'000, 100'000),  // 40 GB of pixels
      gif_one_pixel(30'000, 30'000),     // tiny file, 3.6 GB canvas
  };
  // Shows that the hand-built GIF is well formed; otherwise the large one below could be refused
  // for bad data instead of its size.
  ASSERT_TRUE(picture_to_png(gif_one_pixel(2, 2)));  // the same GIF on a small screen reads
  for (const auto& bytes : cases) {
    auto r = picture_to_png(bytes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), ErrorCode::invalid_input);
    // Read and write failures share one error code, so only the text tells which step refused.
    EXPECT_EQ(r.error().detail(), "the clipboard's picture could not be read");
  }
}

// 16'384 x 8'192 x 4 is 536'870'912 bytes, and one more row adds 65'536. A zero side would need no
// memory at all, so the cap alone would not refuse it.
TEST(PictureDimensions, CapThePixelBufferAtTheDecodeLimit) {
  EXPECT_TRUE(picture_dimensions_allowed(1, 1));
  EXPECT_TRUE(picture_dimensions_allowed(16'384, 8'192));   // exactly 512 MiB of RGBA
  EXPECT_FALSE(picture_dimensions_allowed(16'384, 8'193));
  EXPECT_FALSE(picture_dimensions_allowed(0, 10));
  EXPECT_FALSE(picture_dimensions_allowed(1ull << 33, 1));
}

}  // namespace
}  // namespace quillory
