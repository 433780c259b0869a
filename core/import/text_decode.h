// Turning the bytes of a text file into UTF-8, whatever common encoding the
// file was written in. A byte-order mark decides first (UTF-8, UTF-16LE,
// UTF-16BE); without one, bytes that are valid UTF-8 are taken as they are and
// anything else is read as windows-1252.
//
// Decoding never fails: a malformed UTF-8 sequence after a mark, an unpaired
// UTF-16 surrogate and an odd trailing byte each become U+FFFD, as the web's
// decoders do, and every windows-1252 byte has a character (the five bytes the
// code page leaves undefined stand for the C1 controls of the same number).
//
// Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace quillory {

// The encoding a text was decoded from, as the page is told it.
inline constexpr std::string_view kEncodingUtf8 = "utf-8";
inline constexpr std::string_view kEncodingUtf8Bom = "utf-8-bom";
inline constexpr std::string_view kEncodingUtf16Le = "utf-16le";
inline constexpr std::string_view kEncodingUtf16Be = "utf-16be";
inline constexpr std::string_view kEncodingWindows1252 = "windows-1252";

struct DecodedText {
  std::string text;  // UTF-8
  std::string_view encoding;
};

[[nodiscard]] DecodedText import_decode_text(std::string_view bytes);

// The single decoders, for the tests and for callers that know the encoding
// (UTF-8: text_decode_utf8_lossy, core/text/utf8_lossy.h).
[[nodiscard]] std::string text_decode_utf16_lossy(std::string_view bytes, bool big_endian);
[[nodiscard]] std::string text_decode_windows1252(std::string_view bytes);

}  // namespace quillory
