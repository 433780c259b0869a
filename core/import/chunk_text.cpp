#include "core/import/chunk_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <chrono>

#include "core/crypto/sha256.h"
#include "core/text/unicode.h"

namespace quillory {

namespace {

// The line without its trailing white space.
std::string_view trim_end(std::string_view line) {
  std::size_t keep = 0;
  std::int32_t at = 0;
  const auto length = static_cast<std::int32_t>(line.size());
  while (at < length) {
    UChar32 c = 0;
    U8_NEXT(line.data(), at, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) keep = static_cast<std::size_t>(at);
  }
  return line.substr(0, keep);
}

}  // namespace

std::string chunk_normal_form(std::string_view text) {
  std::string joined;
  joined.reserve(text.size());
  std::size_t from = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', from);
    joined += trim_end(text.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from));
    if (nl == std::string_view::npos) break;
    joined += '\n';
    from = nl + 1;
  }
  return std::string(text_trim_white_space(joined));
}

std::string import_plain_chunk_hash(std::string_view text) { return sha256_hex(chunk_normal_form(text)); }

std::vector<Timestamp> import_chunk_times(Timestamp base, std::size_t count, bool newest_at_top) {
  std::vector<Timestamp> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t back = newest_at_top ? i : count - 1 - i;
    out.push_back(base - std::chrono::seconds{static_cast<std::int64_t>(back)});
  }
  return out;
}

}  // namespace quillory
