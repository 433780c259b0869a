// The decoders behind text import. UTF-16 and windows-1252 go through glibc's
// iconv; around it sit the web's replacement rules, which iconv does not
// apply by itself. UTF-8 after a mark uses the lossy decoder of core/text,
// because the web's rule replaces each maximal invalid subpart with one
// U+FFFD, which iconv's error reports do not show.
#include "core/import/text_decode.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include "core/text/unicode.h"
#include "core/text/utf8_encode.h"
#include "core/text/utf8_lossy.h"

namespace quillory {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  ~Iconv() {
    if (ok()) ::iconv_close(cd_);
  }
  [[nodiscard]] bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  [[nodiscard]] iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// windows-1252 byte by byte, asked of iconv once. The bytes iconv refuses
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their own number as a C1 control.
std::array<char32_t, 256> windows1252_table() {
  std::array<char32_t, 256> table{};
  Iconv cd("UTF-32LE", "WINDOWS-1252");
  for (unsigned b = 0; b < 256; ++b) {
    table[b] = b;
    if (!cd.ok()) continue;
    char in = static_cast<char>(b);
    std::array<unsigned char, 8> out{};
    char* inp = &in;
    std::size_t in_left = 1;
    char* outp = reinterpret_cast<char*>(out.data());
    std::size_t out_left = out.size();
    ::iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    if (::iconv(cd.get(), &inp, &in_left, &outp, &out_left) != static_cast<std::size_t>(-1) && out_left == 4) {
      table[b] = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
    }
  }
  return table;
}

// How many bytes at the end begin a UTF-8 character the bytes so far leave
// unfinished but valid. A byte that is not a continuation byte always starts
// afresh, so a decoder that holds these bytes back and puts them before the
// next piece decodes exactly as it would the whole.
std::size_t utf8_unfinished_tail(std::string_view bytes) {
  const std::size_t n = bytes.size();
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, n); ++back) {
    const auto lead = static_cast<unsigned char>(bytes[n - back]);
    if ((lead & 0xC0) == 0x80) continue;
    std::size_t length = 0;
    unsigned lower = 0x80;
    unsigned upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) lower = 0xA0;
      if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) lower = 0x90;
      if (lead == 0xF4) upper = 0x8F;
    } else {
      return 0;
    }
    if (back >= length) return 0;
    if (back >= 2) {
      const auto second = static_cast<unsigned char>(bytes[n - back + 1]);
      if (second < lower || second > upper) return 0;
    }
    return back;
  }
  return 0;
}

}  // namespace

// UTF-16 through iconv, with what a piece leaves unfinished (half a unit, or
// a high surrogate waiting for its pair) carried into the next.
struct ImportTextDecoder::Utf16 {
  explicit Utf16(bool big_endian) : cd("UTF-8", big_endian ? "UTF-16BE" : "UTF-16LE") {}
  Iconv cd;
};

ImportTextDecoder::ImportTextDecoder(std::string_view encoding, bool mark_skipped) {
  if (encoding == kEncodingUtf16Le || encoding == kEncodingUtf16Be) {
    kind_ = Kind::utf16;
    mark_left_ = 2;
    utf16_ = std::make_unique<Utf16>(encoding == kEncodingUtf16Be);
  } else if (encoding == kEncodingWindows1252) {
    kind_ = Kind::windows1252;
  } else {
    kind_ = Kind::utf8;
    if (encoding == kEncodingUtf8Bom) mark_left_ = 3;
  }
  if (mark_skipped) mark_left_ = 0;
}

ImportTextDecoder::~ImportTextDecoder() = default;

void ImportTextDecoder::feed(std::string_view bytes, std::string& out) {
  const std::size_t skip = std::min(mark_left_, bytes.size());
  mark_left_ -= skip;
  bytes.remove_prefix(skip);
  if (bytes.empty()) return;
  if (kind_ == Kind::windows1252) {
    out += text_decode_windows1252(bytes);
    return;
  }
  std::string joined;
  if (!pending_.empty()) {
    joined = pending_ + std::string(bytes);
    pending_.clear();
    bytes = joined;
  }
  if (kind_ == Kind::utf8) {
    const std::size_t tail = utf8_unfinished_tail(bytes);
    const std::string_view ready = bytes.substr(0, bytes.size() - tail);
    if (text_utf8_valid(ready)) {
      out += ready;
    } else {
      out += text_decode_utf8_lossy(ready);
    }
    pending_ = bytes.substr(ready.size());
    return;
  }
  if (!utf16_->cd.ok()) {
    // iconv is part of glibc; without the converter each unit stands for itself.
    const std::size_t whole = bytes.size() - bytes.size() % 2;
    for (std::size_t i = 0; i < whole; i += 2) text_append_utf8(out, kReplacement);
    pending_ = bytes.substr(whole);
    return;
  }
  char* in = const_cast<char*>(bytes.data());  // iconv's signature; it never writes the input
  std::size_t in_left = bytes.size();
  std::array<char, 16384> buffer{};
  while (in_left > 0) {
    char* outp = buffer.data();
    std::size_t out_left = buffer.size();
    const std::size_t rc = ::iconv(utf16_->cd.get(), &in, &in_left, &outp, &out_left);
    out.append(buffer.data(), buffer.size() - out_left);
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    if (errno == EILSEQ) {
      // An unpaired surrogate: one replacement for its unit, then go on.
      text_append_utf8(out, kReplacement);
      const std::size_t skip_unit = std::min<std::size_t>(2, in_left);
      in += skip_unit;
      in_left -= skip_unit;
      ::iconv(utf16_->cd.get(), nullptr, nullptr, nullptr, nullptr);
      continue;
    }
    // EINVAL: the piece ends inside a unit or after a high surrogate; the
    // next piece may finish it.
    pending_.assign(in, in_left);
    break;
  }
}

void ImportTextDecoder::finish(std::string& out) {
  // Whatever is left is an unfinished character: one replacement.
  if (!pending_.empty()) text_append_utf8(out, kReplacement);
  pending_.clear();
}

void ImportEncodingDetector::feed(std::string_view bytes) {
  if (head_.size() < 3) head_ += bytes.substr(0, 3 - head_.size());
  if (!valid_utf8_ || bytes.empty()) return;
  std::string joined;
  if (!pending_.empty()) {
    joined = pending_ + std::string(bytes);
    bytes = joined;
  }
  const std::size_t tail = utf8_unfinished_tail(bytes);
  valid_utf8_ = text_utf8_valid(bytes.substr(0, bytes.size() - tail));
  pending_ = bytes.substr(bytes.size() - tail);
}

std::string_view ImportEncodingDetector::encoding() const {
  if (head_.starts_with("\xEF\xBB\xBF")) return kEncodingUtf8Bom;
  if (head_.starts_with("\xFF\xFE")) return kEncodingUtf16Le;
  if (head_.starts_with("\xFE\xFF")) return kEncodingUtf16Be;
  return valid_utf8_ && pending_.empty() ? kEncodingUtf8 : kEncodingWindows1252;
}

std::string text_decode_utf16_lossy(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  ImportTextDecoder decoder(big_endian ? kEncodingUtf16Be : kEncodingUtf16Le, true);
  decoder.feed(bytes, out);
  decoder.finish(out);
  return out;
}

std::string text_decode_windows1252(std::string_view bytes) {
  static const std::array<char32_t, 256> table = windows1252_table();
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (const char c : bytes) text_append_utf8(out, table[static_cast<unsigned char>(c)]);
  return out;
}

DecodedText import_decode_text(std::string_view bytes) {
  ImportEncodingDetector detector;
  detector.feed(bytes);
  const std::string_view encoding = detector.encoding();
  if (encoding == kEncodingUtf8) return {std::string(bytes), encoding};
  DecodedText out{.text = {}, .encoding = encoding};
  ImportTextDecoder decoder(encoding);
  decoder.feed(bytes, out.text);
  decoder.finish(out.text);
  return out;
}

}  // namespace quillory
