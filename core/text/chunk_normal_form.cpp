#include "core/text/chunk_normal_form.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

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
  // Trimmed in place, so no second buffer holds the text.
  const std::string_view kept = text_trim_white_space(joined);
  const auto start = static_cast<std::size_t>(kept.data() - joined.data());
  const std::size_t size = kept.size();
  joined.erase(start + size);
  joined.erase(0, start);
  return joined;
}

}  // namespace quillory
