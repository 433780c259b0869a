/*
 * Feeds generated pictures and a font to theme_asset_validate and compares the exact refusal
 * sentence. Most bad inputs are a good file with one thing changed, such as a cut end, a flipped
 * byte or a rewritten header field, so that each refusal has a single cause. A compressed block
 * that expands enormously and a run of random corruptions test the limits on hostile sizes. The
 * last test reads picture sizes from headers alone.
 */
#include "core/themes/package/theme_asset_check.h"

#include <random>

#include <brotli/encode.h>

#include <gtest/gtest.h>

#include "core/themes/package/theme_fixtures_test_support.h"
#include "core/themes/package/theme_picture_size.h"

namespace quillory {
namespace {

namespace fx = theme_fixtures;

std::string message(std::string_view name, std::string_view bytes) {
  auto r = theme_asset_validate(name, bytes);
  return r ? std::string() : r.error().detail();
}

// Writes big-endian, the byte order of WOFF2 headers: 0x01020304 is stored as 01 02 03 04, the
// shifts being 24, 16, 8 and 0. The string must already reach at + 4.
void put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

TEST(ThemeAssetCheck, Pictures) {
  const std::string png = fx::png(4, 3);
  const std::string webp = fx::webp(4, 3);
  struct Case {
    std::string name;
    std::string bytes;
    std::string message;
  };
  // The limits are passed by one: 8388609 is 8 MiB plus a byte, and 4097 is one pixel too wide.
  // The picture claiming 100000 × 100000 must be refused for its declared size.
  const Case cases[] = {
      {"images/a.png", png, ""},
      {"preview.png", png, ""},
      {"images/a.webp", webp, ""},
      {"images/x.webp", png, "images/x.webp is not the image type its name claims."},
      {"images/x.png", webp, "images/x.png is not the image type its name claims."},
      {"images/x.png", "hello", "images/x.png is not the image type its name claims."},
      {"images/big.png", std::string(8388609, 'a'), "images/big.png exceeds 8 MB."},
      {"images/x.png", fx::png(4097, 1), "images/x.png is damaged or exceeds 4096 \u00d7 4096 pixels."},
      {"images/x.png", fx::png_claiming(100000, 100000), "images/x.png is damaged or exceeds 4096 \u00d7 4096 pixels."},
      {"images/x.png", png.substr(0, png.size() - 20), "images/x.png is damaged or exceeds 4096 \u00d7 4096 pixels."},
      // The last chunk's CRC: only a read to the end finds it.
      {"images/x.png", fx::flipped(png, png.size() - 1), "images/x.png is damaged or exceeds 4096 \u00d7 4096 pixels."},
      {"images/x.webp", webp.substr(0, webp.size() / 2), "images/x.webp is damaged or exceeds 4096 \u00d7 4096 pixels."},
      {"images/x.webp", fx::webp(4097, 1), "images/x.webp is damaged or exceeds 4096 \u00d7 4096 pixels."},
      {"images/X.png", png, "Assets must be PNG/WebP in images/, WOFF2 in fonts/, or preview.png, with portable lower-case filenames."},
  };
  for (const Case& c : cases) EXPECT_EQ(message(c.name, c.bytes), c.message) << c.name;
  // Exactly 4096 on both sides is still allowed.
  EXPECT_EQ(message("images/full.png", fx::png(4096, 4096)), "");

  // Animated pictures decode frame by frame within the same limits.
  const std::string animated = fx::animated_webp(16, 8, 3);
  // The cut below subtracts 10 from the size, which must not wrap below zero.
  ASSERT_GT(animated.size(), 40u);
  EXPECT_EQ(message("images/anim.webp", animated), "");
  EXPECT_EQ(message("images/anim.webp", animated.substr(0, animated.size() - 10)),
            "images/anim.webp is damaged or exceeds 4096 \u00d7 4096 pixels.");
  EXPECT_EQ(message("images/anim.webp", fx::animated_webp(4097, 1, 2)),
            "images/anim.webp is damaged or exceeds 4096 \u00d7 4096 pixels.");
}

// The edits aim at WOFF2 header fields by offset: flavour at 4, file length at 8, table count at
// 12, total font size at 16 and compressed size at 20. The header is 48 bytes, so the 47-byte cut
// ends inside it and the flip at 49 lands in the table directory.
TEST(ThemeAssetCheck, Woff2Fonts) {
  const std::string font = fx::font();
  ASSERT_GT(font.size(), 48u);
  EXPECT_EQ(message("fonts/a.woff2", font), "");
  const std::string refused = "fonts/a.woff2 is not a supported, bounded WOFF2 font.";
  std::string collection = font;
  collection.replace(4, 4, "ttcf");
  std::string wrong_length = font;
  put32(wrong_length, 8, static_cast<std::uint32_t>(font.size() + 1));
  std::string huge_sfnt = font;
  // 16777217 is one byte more than 16 MiB.
  put32(huge_sfnt, 16, 16777217);
  std::string no_tables = font;
  // The table count is a 16-bit field, so both bytes are cleared.
  no_tables[12] = 0;
  no_tables[13] = 0;
  std::string lying_compressed = font;
  put32(lying_compressed, 20, 0x7FFFFFFF);
  for (const std::string& bad : {collection, wrong_length, huge_sfnt, no_tables, lying_compressed,
                                 font.substr(0, 47), fx::flipped(font, 49), std::string("wOF2") + std::string(60, '\0')}) {
    EXPECT_EQ(message("fonts/a.woff2", bad), refused);
  }
}

// The font with its compressed block replaced by one that expands to 64 MiB
// of zeros, the header made consistent again.
std::string brotli_bomb(const std::string& font) {
  // Each byte goes through unsigned char, as a negative char would spread its sign bits over the
  // higher bytes.
  const auto be32 = [&](std::size_t at) {
    return (std::uint32_t{static_cast<unsigned char>(font[at])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(font[at + 1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(font[at + 2])} << 8) | static_cast<unsigned char>(font[at + 3]);
  };
  // The block follows the directory; the file may end in up to three bytes
  // of padding. The start is the one at which the font, cut there and given
  // its own block again, still passes.
  const std::uint32_t length = be32(20);
  // Zero stands for not found. With a font of 1000 bytes and a block of 900, the starts tried are
  // 100, 99, 98 and 97.
  std::size_t block = 0;
  for (std::size_t pad = 0; pad < 4 && block == 0; ++pad) {
    const std::size_t start = font.size() - length - pad;
    std::string copy = font.substr(0, start + length);
    // The stored length has to match the shortened copy, or the validator would refuse every
    // candidate for that reason alone.
    put32(copy, 8, static_cast<std::uint32_t>(copy.size()));
    if (message("fonts/a.woff2", copy).empty()) block = start;
  }
  EXPECT_NE(block, 0u);
  // 64 << 20 is 67,108,864 bytes, which compress to a tiny fraction of that.
  const std::string zeros(64 << 20, '\0');
  std::string compressed(BrotliEncoderMaxCompressedSize(zeros.size()), '\0');
  // Goes in as the room available and comes back as the number of bytes written.
  std::size_t size = compressed.size();
  BrotliEncoderCompress(1, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, zeros.size(),
                        reinterpret_cast<const std::uint8_t*>(zeros.data()), &size,
                        reinterpret_cast<std::uint8_t*>(compressed.data()));
  compressed.resize(size);
  std::string bomb = font.substr(0, block) + compressed;
  // Both lengths are corrected so that the refusal cannot come from a header mismatch.
  put32(bomb, 8, static_cast<std::uint32_t>(bomb.size()));
  put32(bomb, 20, static_cast<std::uint32_t>(compressed.size()));
  return bomb;
}

TEST(ThemeAssetCheck, BrotliBombIsRefused) {
  EXPECT_EQ(message("fonts/a.woff2", brotli_bomb(fx::font())), "fonts/a.woff2 is not a supported, bounded WOFF2 font.");
}

TEST(ThemeAssetCheck, SeededFuzzNeverCrashes) {
  // The fixed seed gives the same corruptions on every run, so a crash can be repeated.
  std::mt19937 rng(37);
  const std::string seeds[] = {fx::png(8, 8), fx::webp(8, 8), fx::font()};
  const char* names[] = {"images/a.png", "images/a.webp", "fonts/a.woff2"};
  for (int round = 0; round < 300; ++round) {
    const std::size_t kind = round % 3;
    std::string bytes = seeds[kind];
    // One to eight bytes are overwritten; about a quarter of the inputs are then also cut,
    // possibly to nothing. The verdict is ignored, since a damaged file may still pass.
    const int flips = 1 + static_cast<int>(rng() % 8);
    for (int f = 0; f < flips; ++f) bytes[rng() % bytes.size()] = static_cast<char>(rng());
    if (rng() % 4 == 0) bytes.resize(rng() % bytes.size());
    (void)theme_asset_validate(names[kind], bytes);
  }
}

}  // namespace
}  // namespace quillory

namespace quillory {
namespace {

TEST(ThemePicturePixels, ReadsTheSizeFromTheHeader) {
  EXPECT_EQ(theme_picture_pixels(theme_fixtures::png(3, 5)), 15U);
  // 4096 × 4096 comes from the declared size alone.
  EXPECT_EQ(theme_picture_pixels(theme_fixtures::png_claiming(4096, 4096)), 4096U * 4096U);
  EXPECT_EQ(theme_picture_pixels(theme_fixtures::webp(7, 2)), 14U);
  // The canvas counts once: 6 × 4 is 24, whatever the number of frames.
  EXPECT_EQ(theme_picture_pixels(theme_fixtures::animated_webp(6, 4, 2)), 24U);
  EXPECT_EQ(theme_picture_pixels("GIF89a"), std::nullopt);
  // A PNG keeps its width in bytes 16 to 19 and its height in 20 to 23, so this cut loses the
  // height.
  EXPECT_EQ(theme_picture_pixels(theme_fixtures::png(3, 5).substr(0, 20)), std::nullopt);
}

}  // namespace
}  // namespace quillory
