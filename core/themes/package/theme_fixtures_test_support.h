// Fixtures for theme package tests: pictures made through the libraries, a
// font face, and a manifest that passes every rule.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include "core/themes/package/theme_manifest_rules.h"
#include "core/themes/package/theme_package.h"

namespace quillory::theme_fixtures {

// Every known token gets a light value, but the dark set gets only the leading
// kThemeDarkRequiredTokens names of the list, the smallest dark set a test can start from. The one
// grey everywhere gives no contrast between ink and ground, so tests that need contrast take
// passing_package instead.
inline ThemeManifest manifest(std::string id = "ink") {
  ThemeManifest m{1, std::move(id), "Ink", "1.0.0", ThemeAuthor{"Ann", std::nullopt, std::nullopt}, "2024-02-29", "",
                  "MIT", {}};
  for (const std::string_view t : kThemeTokenNames) m.tokens.light[std::string(t)] = "#777";
  for (std::size_t i = 0; i < kThemeDarkRequiredTokens; ++i) m.tokens.dark[std::string(kThemeTokenNames[i])] = "#777";
  return m;
}

// A package that passes validation: black ink on white, no assets, the
// sheet scoped to the id.
inline ThemePackage passing_package(const std::string& id = "night") {
  ThemePackage p;
  p.manifest = ThemeManifest{1, id, "Night", "1.0.0", ThemeAuthor{"Ann", std::nullopt, std::nullopt},
                             "2024-02-29", "", "MIT", {}};
  for (const std::string_view t : kThemeTokenNames) p.manifest.tokens.light[std::string(t)] = "#fff";
  // These tokens replace the white set by the loop above, so this must run after it. Everything
  // not named here stays white and serves as ground.
  for (const char* t : {"--ink", "--ink-2", "--ink-3", "--accent", "--danger", "--ok", "--warn", "--focus", "--tc-red",
                        "--tc-orange", "--tc-green", "--tc-teal", "--tc-blue", "--tc-purple"}) {
    p.manifest.tokens.light[t] = "#000";
  }
  // These two tokens hold a percentage and a font family, so the white given to every token by the
  // loop would be the wrong kind of value.
  p.manifest.tokens.light["--tint"] = "20%";
  p.manifest.tokens.light["--font-ui"] = "serif";
  for (std::size_t i = 0; i < kThemeDarkRequiredTokens; ++i) {
    const std::string name(kThemeTokenNames[i]);
    // The dark values are copied, so this loop has to follow all the light overrides. Copied
    // earlier, the dark set would be white on white.
    p.manifest.tokens.dark[name] = p.manifest.tokens.light[name];
  }
  p.css = "[data-theme=\"" + id + "\"] .toolbar{background-image:url(images/bg.png)}";
  return p;
}

inline std::string png(std::uint32_t width, std::uint32_t height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_GRAY;
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height, 0x80);
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the size needed. The second call writes into a string
  // of that size, and a row stride of 0 means the rows are packed without padding.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  // The second call sets size to the bytes really written, so the string ends where the PNG ends.
  out.resize(size);
  return out;
}

// A PNG whose header claims another size, its CRC made right again.
inline std::string png_claiming(std::uint32_t width, std::uint32_t height) {
  std::string out = png(1, 1);
  // PNG stores its integers with the highest byte first.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    out[at] = static_cast<char>(v >> 24);
    out[at + 1] = static_cast<char>(v >> 16);
    out[at + 2] = static_cast<char>(v >> 8);
    out[at + 3] = static_cast<char>(v);
  };
  // The signature takes 8 bytes, the IHDR length 4 and its type 4, so the width stands at 16 and
  // the height at 20. The 13 data bytes end at 28, which puts the CRC at 29. It covers type and
  // data, 17 bytes from offset 12, and must be computed after both sizes are in place.
  put32(16, width);
  put32(20, height);
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(out.data() + 12), 17));
  put32(29, crc);
  return out;
}

inline std::string webp(int width, int height) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 0x80);
  std::uint8_t* encoded = nullptr;
  const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &encoded);
  // The encoder allocates the buffer itself, so the bytes are copied out before WebPFree releases
  // it.
  std::string out(reinterpret_cast<const char*>(encoded), size);
  WebPFree(encoded);
  return out;
}

// An animated WebP of `frames` lossless frames.
inline std::string animated_webp(int width, int height, int frames) {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  for (int f = 0; f < frames; ++f) {
    // Each frame is filled with another value than the one before it (0, 40, 80 and so on,
    // wrapping at 256), so the encoder finds no identical neighbours to merge and the frame count
    // holds.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, static_cast<std::uint8_t>(40 * f));
    WebPPicture picture;
    WebPPictureInit(&picture);
    // Lossless encoding works on ARGB pixels, so this has to be set before the import fills the
    // picture.
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    WebPPictureImportRGBA(&picture, rgba.data(), width * 4);
    WebPAnimEncoderAdd(encoder, &picture, f * 100, &config);
    WebPPictureFree(&picture);
  }
  // A null frame ends the input, and its timestamp gives the last frame its duration. Three frames
  // start at 0, 100 and 200 ms and the animation ends at 300 ms.
  WebPAnimEncoderAdd(encoder, nullptr, frames * 100, nullptr);
  WebPData data;
  WebPDataInit(&data);
  WebPAnimEncoderAssemble(encoder, &data);
  std::string out(reinterpret_cast<const char*>(data.bytes), data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return out;
}

// A valid PNG grown to exactly `size` bytes by a private ancillary chunk.
inline std::string png_of_size(std::size_t size) {
  const std::string small = png(1, 1);
  // The closing IEND chunk has no data, so it is always 12 bytes: length, type and CRC.
  const std::size_t iend = small.size() - 12;
  // The new chunk costs 12 bytes besides its data. From a 70-byte picture, a size of 100 leaves 18
  // data bytes, a chunk of 30. A size below small.size() + 12 would wrap around, so callers must
  // ask for at least that.
  const std::size_t data = size - small.size() - 12;
  std::string chunk(12 + data, '\0');
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) chunk[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  put32(0, static_cast<std::uint32_t>(data));
  chunk.replace(4, 4, "quIl");
  // The CRC covers the type and the data but not the length, hence the start at 4 and the 4 added
  // to the count.
  put32(8 + data, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), 4 + data)));
  // The chunk goes in before IEND, which must stay the last one in a PNG.
  return small.substr(0, iend) + chunk + small.substr(iend);
}

#ifdef QUILLORY_TEST_FONT_DIR
// A font file that cannot be opened gives an empty string and no error.
inline std::string font(const std::string& slug = "kalam", const std::string& file = "kalam-latin-400-normal.woff2") {
  std::ifstream in(std::string(QUILLORY_TEST_FONT_DIR) + "/" + slug + "/files/" + file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
#endif

// The mask is not zero, so the byte always changes, and a second call at the same place restores
// it. `at` must lie inside the string.
inline std::string flipped(std::string bytes, std::size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
  return bytes;
}

}  // namespace quillory::theme_fixtures
