/*
 * Turns clipboard bitmap bytes into PNG bytes in two stages, first checking and then converting.
 * clipboard_dib_to_png strips a file header if there is one, read_layout turns the info header
 * into a Layout or refuses it, and decode walks the rows into an RgbaImage for the PNG encoder.
 * decode and the little-endian readers check no bounds themselves, so a Layout has to come from
 * read_layout and be used with the same span. Offsets in a Layout count from the info header, even
 * when the input was a whole BMP file.
 */
#include "core/attachments/picture_dib.h"

#include <array>
#include <bit>
#include <cstdlib>
#include <optional>

#include "core/attachments/picture_decode.h"
#include "core/attachments/picture_png.h"

namespace quillory {

namespace {

constexpr std::size_t kFileHeader = 14;
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kBitFields = 3;

// The caller must have checked that four bytes exist at `at`. Each byte is widened to unsigned 32
// bits before shifting, so the top byte never lands in an int's sign bit.
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}
std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// One channel of a bit-field pixel, scaled to 8 bits; none without a mask.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;

  explicit Channel(std::uint32_t m) : mask(m) {
    // countr_zero(0) is 32, and shifting a 32-bit value by 32 is undefined, so an empty mask keeps
    // max at 0 and get returns 0.
    if (m == 0) return;
    shift = std::countr_zero(m);
    max = m >> shift;
  }
  [[nodiscard]] std::uint8_t get(std::uint32_t pixel) const {
    if (max == 0) return 0;
    // Mask 0x7c00 gives shift 10 and max 31, so a field of 31 becomes 255 and a field of 16
    // becomes 16 * 255 / 31 = 131.
    return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255u / max);
  }
};

// Bit-field masks must be contiguous runs of bits.
bool mask_usable(std::uint32_t m) {
  if (m == 0) return true;
  const std::uint32_t run = m >> std::countr_zero(m);
  // A run of ones plus one shares no bit with the run: 0x7c00 shifts down to 0x1f, and 0x1f & 0x20
  // is 0. Mask 5 has a gap, and 5 & 6 is 4, so it is refused.
  return (run & (run + 1)) == 0;
}

struct Layout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool top_down = false;
  std::uint16_t bits = 0;
  std::uint32_t compression = kRgb;
  std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha
  std::size_t palette_at = 0;
  // Stays 0 for bitmaps without a palette; decode picks its palette branch by this.
  std::uint32_t palette_count = 0;
  std::size_t pixels_at = 0;
  std::uint64_t stride = 0;
};

std::optional<Layout> read_layout(std::span<const std::uint8_t> dib, std::optional<std::size_t> pixels_at) {
  if (dib.size() < 40) return std::nullopt;
  const std::uint32_t header = u32(dib, 0);
  if (header != 40 && header != 52 && header != 56 && header != 108 && header != 124) return std::nullopt;
  if (dib.size() < header) return std::nullopt;
  Layout l;
  const auto width = static_cast<std::int32_t>(u32(dib, 4));
  const auto height = static_cast<std::int32_t>(u32(dib, 8));
  // INT32_MIN is refused because its negation, needed below for top-down bitmaps, does not fit in
  // 32 bits.
  if (width <= 0 || height == 0 || height == INT32_MIN || u16(dib, 12) != 1) return std::nullopt;
  l.width = static_cast<std::uint32_t>(width);
  l.top_down = height < 0;
  l.height = static_cast<std::uint32_t>(height < 0 ? -height : height);
  if (!picture_dimensions_allowed(l.width, l.height)) return std::nullopt;
  l.bits = u16(dib, 14);
  l.compression = u32(dib, 16);
  const std::uint32_t used = u32(dib, 32);

  const bool paletted = l.bits == 1 || l.bits == 4 || l.bits == 8;
  if (!paletted && l.bits != 16 && l.bits != 24 && l.bits != 32) return std::nullopt;
  if (l.compression == kBitFields) {
    if (l.bits != 16 && l.bits != 32) return std::nullopt;
  } else if (l.compression != kRgb) {
    return std::nullopt;
  }

  std::size_t after = header;
  if (l.compression == kBitFields) {
    // A 40-byte header is followed by three masks; larger headers hold them.
    if (header == 40) {
      // The size check above covers only the header itself, so the 12 mask bytes behind it need
      // their own.
      if (dib.size() < after + 12) return std::nullopt;
      after += 12;
    }
    // Offset 40 serves both forms: it is just past a 40-byte header and inside a larger one. The
    // alpha mask at 52 exists only from 56 bytes on.
    for (std::size_t i = 0; i < 3; ++i) l.masks[i] = u32(dib, 40 + 4 * i);
    if (header >= 56) l.masks[3] = u32(dib, 52);
  } else if (l.bits == 16) {
    l.masks = {0x7c00, 0x03e0, 0x001f, 0};
  } else if (l.bits == 32) {
    l.masks = {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
  }
  for (auto m : l.masks) {
    if (!mask_usable(m)) return std::nullopt;
  }

  if (paletted) {
    const std::uint32_t most = 1u << l.bits;
    // A count of 0 means the full palette, 2, 16 or 256 entries for 1, 4 or 8 bits.
    l.palette_count = used == 0 ? most : used;
    if (l.palette_count > most) return std::nullopt;
    l.palette_at = after;
    after += std::size_t{l.palette_count} * 4;
    if (dib.size() < after) return std::nullopt;
  }
  // A file header's offset may leave a gap after the masks or palette, but may not point back into
  // them.
  l.pixels_at = pixels_at.value_or(after);
  if (l.pixels_at < after) return std::nullopt;

  // Rows are padded to whole 32-bit words: 2 pixels of 24 bits are 48 bits, (48 + 31) / 32 = 2
  // words, 8 bytes.
  l.stride = (std::uint64_t{l.width} * l.bits + 31) / 32 * 4;
  const std::uint64_t rows = l.stride * l.height;
  // pixels_at is compared first so that the subtraction cannot wrap.
  if (l.pixels_at > dib.size() || rows > dib.size() - l.pixels_at) return std::nullopt;
  return l;
}

RgbaImage decode(std::span<const std::uint8_t> dib, const Layout& l) {
  RgbaImage image;
  image.width = l.width;
  image.height = l.height;
  image.pixels = ZeroedBytes(std::size_t{l.width} * l.height * 4);
  const Channel red(l.masks[0]), green(l.masks[1]), blue(l.masks[2]), alpha(l.masks[3]);
  bool any_alpha = false;
  for (std::uint32_t y = 0; y < l.height; ++y) {
    const std::uint32_t source_row = l.top_down ? y : l.height - 1 - y;
    const std::uint8_t* row = dib.data() + l.pixels_at + l.stride * source_row;
    std::uint8_t* out = image.pixels.data() + std::size_t{y} * l.width * 4;
    for (std::uint32_t x = 0; x < l.width; ++x, out += 4) {
      if (l.palette_count != 0) {
        const std::uint32_t per_byte = 8u / l.bits;
        const std::uint8_t byte = row[x / per_byte];
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0.
        const std::uint32_t shift = 8u - l.bits * (x % per_byte + 1);
        const std::uint32_t index = (byte >> shift) & ((1u << l.bits) - 1);
        // An index beyond a shortened palette reads nothing; the pixel keeps the buffer's zeros
        // and becomes opaque black.
        if (index < l.palette_count) {
          const std::uint8_t* entry = dib.data() + l.palette_at + std::size_t{index} * 4;
          out[0] = entry[2];
          out[1] = entry[1];
          out[2] = entry[0];
        }
        out[3] = 255;
      } else if (l.bits == 24) {
        const std::uint8_t* p = row + std::size_t{x} * 3;
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        out[3] = 255;
      } else {
        const std::uint32_t pixel = l.bits == 16 ? u16({row, l.stride}, std::size_t{x} * 2)
                                                 : u32({row, l.stride}, std::size_t{x} * 4);
        out[0] = red.get(pixel);
        out[1] = green.get(pixel);
        out[2] = blue.get(pixel);
        out[3] = alpha.mask == 0 ? 255 : alpha.get(pixel);
        // Noted over the whole picture, because a single non-zero alpha means the channel is in
        // use and zeros elsewhere are real transparency.
        any_alpha |= out[3] != 0;
      }
    }
  }
  // Many programs leave the fourth byte of 32-bit pixels unused (zero).
  if (alpha.mask != 0 && !any_alpha) {
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  }
  return image;
}

}  // namespace

Result<std::vector<std::uint8_t>> clipboard_dib_to_png(std::span<const std::uint8_t> bytes) {
  auto unread = [] { return fail(CoreError::invalid_input("the clipboard's picture could not be read")); };
  std::span<const std::uint8_t> dib = bytes;
  std::optional<std::size_t> pixels_at;
  // No accepted info header can be mistaken for this, since its first byte is its size and none of
  // those sizes is 'B' (66).
  if (bytes.size() >= kFileHeader && bytes[0] == 'B' && bytes[1] == 'M') {
    const std::uint32_t offset = u32(bytes, 10);
    // A smaller offset would wrap around in the unsigned subtraction below.
    if (offset < kFileHeader) return unread();
    dib = bytes.subspan(kFileHeader);
    pixels_at = offset - kFileHeader;
  }
  const auto layout = read_layout(dib, pixels_at);
  if (!layout) return unread();
  return picture_rgba_to_png(decode(dib, *layout));
}

}  // namespace quillory
