#include "core/import/chunk_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <chrono>

#include "core/crypto/sha256.h"
#include "core/text/unicode.h"

namespace quillory {

namespace {

// The line without its trailing white space, read from its end: only the
// tail is looked at, so hashing a long text costs little beyond the hash.
std::string_view trim_end(std::string_view line) {
  auto at = static_cast<std::int32_t>(line.size());
  while (at > 0) {
    const std::int32_t end = at;
    UChar32 c = 0;
    U8_PREV(line.data(), 0, at, c);
    if (c < 0 || !u_isUWhiteSpace(c)) return line.substr(0, static_cast<std::size_t>(end));
  }
  return line.substr(0, 0);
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

Timestamp import_chunk_time(Timestamp base, std::size_t index, std::size_t count, bool newest_at_top) {
  const std::size_t back = newest_at_top ? index : count - 1 - index;
  return base - std::chrono::seconds{static_cast<std::int64_t>(back)};
}

std::vector<Timestamp> import_chunk_times(Timestamp base, std::size_t count, bool newest_at_top) {
  std::vector<Timestamp> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out.push_back(import_chunk_time(base, i, count, newest_at_top));
  return out;
}

}  // namespace quillory
