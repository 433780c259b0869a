// Reading the system clipboard, as paste to pop needs it: its text, or else a
// picture as PNG bytes.
//
// Text is bounded by its size in the clipboard's UTF-16 storage, (UTF-16
// units + 1) × 2 bytes, at most kClipboardTextMax; it must be valid UTF-8 once
// read. A picture is PNG bytes of at most kClipboardPictureMax (a PNG on the
// clipboard, else a bitmap converted to PNG). The caller zeroes the text it
// was given once done with it; a reader zeroes every buffer it drops.
//
// Threads: any thread that may block (each read may wait up to the
// implementation's own time limit for the clipboard's owner).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::platform {

inline constexpr std::size_t kClipboardTextMax = 1'048'576;
inline constexpr std::size_t kClipboardPictureMax = 50'331'648;

struct ClipboardText {
  enum class Kind : std::uint8_t { text, empty, no_text, too_big, unreadable };
  Kind kind = Kind::unreadable;
  std::string text;  // only for Kind::text
};

struct ClipboardPicture {
  enum class Kind : std::uint8_t { picture, none, too_big, unreadable };
  Kind kind = Kind::unreadable;
  std::vector<std::uint8_t> png;  // only for Kind::picture
};

class ClipboardReader {
 public:
  virtual ~ClipboardReader() = default;
  // empty: the clipboard holds nothing; no_text: it holds something else.
  [[nodiscard]] virtual ClipboardText read_text() = 0;
  [[nodiscard]] virtual ClipboardPicture read_picture() = 0;
};

// Whether a text of `utf8` bytes fits the bound, counted as the clipboard's
// UTF-16 storage with its terminator; stops counting once over the bound.
[[nodiscard]] inline bool clipboard_text_fits(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte adds no unit
    units += c >= 0xF0 ? 2 : 1;        // beyond the BMP: a surrogate pair
    if ((units + 1) * 2 > kClipboardTextMax) return false;
  }
  return (units + 1) * 2 <= kClipboardTextMax;
}

}  // namespace quillory::platform
