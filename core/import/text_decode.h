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

#include <cstddef>
#include <memory>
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

// The same decoding for bytes that come in pieces, so a file is never held
// whole: one pass tells the encoding, a second decodes. Cut anywhere (inside
// a mark, a character or a UTF-16 pair), the pieces decode to exactly what
// import_decode_text gives for their concatenation.
//
//   ImportEncodingDetector d;  for (piece) d.feed(piece);
//   ImportTextDecoder t(d.encoding());  for (piece) t.feed(piece, out);  t.finish(out);
class ImportEncodingDetector {
 public:
  void feed(std::string_view bytes);
  [[nodiscard]] std::string_view encoding() const;

 private:
  std::string head_;     // the first three bytes, where a mark would be
  std::string pending_;  // an unfinished UTF-8 sequence at the end so far
  bool valid_utf8_ = true;
};

class ImportTextDecoder {
 public:
  // `encoding`: one of the kEncoding names. The bytes fed start at the file's
  // start, mark included, and the decoder skips the mark itself, unless
  // `mark_skipped` says the caller already did.
  explicit ImportTextDecoder(std::string_view encoding, bool mark_skipped = false);
  ImportTextDecoder(const ImportTextDecoder&) = delete;
  ImportTextDecoder& operator=(const ImportTextDecoder&) = delete;
  ~ImportTextDecoder();

  // Appends the UTF-8 of what can be decoded so far to `out`.
  void feed(std::string_view bytes, std::string& out);
  // The end of the input: an unfinished character becomes U+FFFD.
  void finish(std::string& out);

 private:
  struct Utf16;
  enum class Kind : unsigned char { utf8, utf16, windows1252 };
  Kind kind_;
  std::size_t mark_left_ = 0;
  std::string pending_;
  std::unique_ptr<Utf16> utf16_;
};

// The single decoders, for the tests and for callers that know the encoding
// (UTF-8: text_decode_utf8_lossy, core/text/utf8_lossy.h).
[[nodiscard]] std::string text_decode_utf16_lossy(std::string_view bytes, bool big_endian);
[[nodiscard]] std::string text_decode_windows1252(std::string_view bytes);

}  // namespace quillory
