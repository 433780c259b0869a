// The bounded WOFF2 check: header and table directory first, then the WOFF2
// decoder (its exceptions caught here), which decompresses the Brotli block
// within the bounded stored total, then FreeType.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <woff2/decode.h>
#include <woff2/output.h>

#include "core/themes/package/theme_asset_check.h"
#include "core/themes/package/theme_package.h"

namespace quillory {
namespace {

constexpr std::uint32_t kMaxSfnt = 16777216;
constexpr std::size_t kHeaderSize = 48;

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

bool read_base128(const std::uint8_t* data, std::size_t size, std::size_t& pos, std::uint32_t& out) {
  std::uint32_t value = 0;
  for (int i = 0; i < 5; ++i) {
    if (pos >= size) return false;
    const std::uint8_t b = data[pos++];
    if (i == 0 && b == 0x80) return false;
    if (value & 0xFE000000u) return false;
    value = (value << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) {
      out = value;
      return true;
    }
  }
  return false;
}

// The sum of stored lengths, or none when the directory breaks a rule.
bool read_directory(const std::uint8_t* data, std::size_t size, std::uint16_t tables, std::size_t& pos,
                    std::uint64_t& stored_total) {
  std::uint64_t orig_total = 0;
  for (std::uint16_t t = 0; t < tables; ++t) {
    if (pos >= size) return false;
    const std::uint8_t flags = data[pos++];
    const std::uint8_t tag_index = flags & 0x3F;
    const std::uint8_t version = flags >> 6;
    std::uint32_t tag = 0;
    if (tag_index == 63) {
      if (size - pos < 4) return false;
      tag = be32(data + pos);
      pos += 4;
    }
    const bool glyf_or_loca = tag_index == 10 || tag_index == 11 || tag == 0x676C7966u || tag == 0x6C6F6361u;
    const bool transformed = glyf_or_loca ? version != 3 : version != 0;
    std::uint32_t orig = 0;
    if (!read_base128(data, size, pos, orig)) return false;
    std::uint32_t stored = orig;
    if (transformed && !read_base128(data, size, pos, stored)) return false;
    stored_total += stored;
    orig_total += orig;
    if (stored_total > kMaxSfnt || orig_total > kMaxSfnt) return false;
  }
  return true;
}

// The WOFF2 decoder may throw (allocation, its own checks): a fault is a failure.
bool woff2_decode_guarded(const std::uint8_t* data, std::size_t size, std::string& sfnt) {
  try {
    woff2::WOFF2StringOut out(&sfnt);
    out.SetMaxSize(kMaxSfnt);
    if (!woff2::ConvertWOFF2ToTTF(data, size, &out)) return false;
    sfnt.resize(out.Size());
    return sfnt.size() <= kMaxSfnt;
  } catch (...) {
    return false;
  }
}

// One FreeType library per thread, made on first use: creating one loads
// every module and costs more than opening a small face.
class FreeTypeLibrary {
 public:
  FreeTypeLibrary() {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
  }
  FreeTypeLibrary(const FreeTypeLibrary&) = delete;
  FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;
  ~FreeTypeLibrary() {
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }
  [[nodiscard]] FT_Library get() const { return library_; }

 private:
  FT_Library library_ = nullptr;
};

bool freetype_opens(const std::string& sfnt) {
  thread_local const FreeTypeLibrary library;
  if (library.get() == nullptr) return false;
  FT_Face face = nullptr;
  const bool ok = FT_New_Memory_Face(library.get(), reinterpret_cast<const FT_Byte*>(sfnt.data()),
                                     static_cast<FT_Long>(sfnt.size()), 0, &face) == 0;
  if (face != nullptr) FT_Done_Face(face);
  return ok;
}

}  // namespace

bool theme_woff2_is_bounded(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t size = bytes.size();
  if (size < kHeaderSize || size > kThemeMaxFontBytes || !bytes.starts_with("wOF2")) return false;
  if (be32(data + 8) != size || be32(data + 16) > kMaxSfnt) return false;
  const std::uint16_t tables = be16(data + 12);
  if (tables < 1 || tables > 128 || bytes.substr(4, 4) == "ttcf" || be16(data + 14) != 0) return false;
  std::size_t pos = kHeaderSize;
  std::uint64_t stored_total = 0;
  if (!read_directory(data, size, tables, pos, stored_total)) return false;
  const std::uint32_t compressed = be32(data + 20);
  if (compressed > size - pos) return false;
  // The decoder decompresses the block once, into a buffer of exactly the
  // stored total that the directory check above bounded (at most 16 MiB), and
  // fails unless the output is exactly that long: a Brotli bomb stops at the
  // buffer's end. A separate streaming pass would decompress every font twice.
  std::string sfnt;
  if (!woff2_decode_guarded(data, size, sfnt)) return false;
  return freetype_opens(sfnt);
}

}  // namespace quillory
