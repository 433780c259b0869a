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

}  // namespace

std::string text_decode_utf16_lossy(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  Iconv cd("UTF-8", big_endian ? "UTF-16BE" : "UTF-16LE");
  if (!cd.ok()) {
    // iconv is part of glibc; without the converter each unit stands for itself.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) text_append_utf8(out, kReplacement);
    if (bytes.size() % 2 != 0) text_append_utf8(out, kReplacement);
    return out;
  }
  char* in = const_cast<char*>(bytes.data());  // iconv's signature; it never writes the input
  std::size_t in_left = bytes.size();
  std::array<char, 16384> buffer{};
  while (in_left > 0) {
    char* outp = buffer.data();
    std::size_t out_left = buffer.size();
    const std::size_t rc = ::iconv(cd.get(), &in, &in_left, &outp, &out_left);
    out.append(buffer.data(), buffer.size() - out_left);
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    if (errno == EILSEQ) {
      // An unpaired surrogate: one replacement for its unit, then go on.
      text_append_utf8(out, kReplacement);
      const std::size_t skip = std::min<std::size_t>(2, in_left);
      in += skip;
      in_left -= skip;
      ::iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
      continue;
    }
    // EINVAL: the input ends inside a unit or after a lone high surrogate.
    text_append_utf8(out, kReplacement);
    break;
  }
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
  if (bytes.size() >= 3 && bytes.starts_with("\xEF\xBB\xBF")) {
    return {text_decode_utf8_lossy(bytes.substr(3)), kEncodingUtf8Bom};
  }
  if (bytes.size() >= 2 && bytes.starts_with("\xFF\xFE")) {
    return {text_decode_utf16_lossy(bytes.substr(2), false), kEncodingUtf16Le};
  }
  if (bytes.size() >= 2 && bytes.starts_with("\xFE\xFF")) {
    return {text_decode_utf16_lossy(bytes.substr(2), true), kEncodingUtf16Be};
  }
  if (text_utf8_valid(bytes)) return {std::string(bytes), kEncodingUtf8};
  return {text_decode_windows1252(bytes), kEncodingWindows1252};
}

}  // namespace quillory
