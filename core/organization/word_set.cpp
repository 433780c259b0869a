// Splitting text into word sets.
#include "core/organization/word_set.h"

#include <algorithm>

#include "core/detection/unicode_scan.h"

namespace quillory {

WordSet word_set(std::string_view text) {
  WordSet out;
  std::size_t kept = 0;
  std::size_t at = 0;
  while (at < text.size() && kept < kWordSetMaxWords) {
    detect::Decoded d = detect::utf8_decode(text, at);
    if (!detect::is_alphanumeric(d.cp)) {
      at += d.len;
      continue;
    }
    const std::size_t start = at;
    std::size_t chars = 0;
    while (at < text.size()) {
      d = detect::utf8_decode(text, at);
      if (!detect::is_alphanumeric(d.cp)) break;
      at += d.len;
      ++chars;
    }
    // Length counts code points, not bytes, so a two-letter word with an accent is still too
    // short.
    if (chars >= 3) {
      out.insert(detect::to_lower_full(text.substr(start, at - start)));
      // Counts repeats as well, so a text that repeats words reaches the cap with fewer than 256
      // distinct ones.
      ++kept;
    }
  }
  return out;
}

// std::includes needs both sets in the same sorted order. An empty `part` is contained in any set,
// so callers must rule that out themselves.
bool word_set_contains(const WordSet& whole, const WordSet& part) {
  return std::includes(whole.begin(), whole.end(), part.begin(), part.end());
}

// Walks both sorted sets once, advancing the side with the smaller word: {"ab3", "the"} and
// {"the", "two"} give 1.
std::size_t word_set_common(const WordSet& a, const WordSet& b) {
  std::size_t n = 0;
  auto i = a.begin();
  auto j = b.begin();
  while (i != a.end() && j != b.end()) {
    if (*i < *j) {
      ++i;
    } else if (*j < *i) {
      ++j;
    } else {
      ++n;
      ++i;
      ++j;
    }
  }
  return n;
}

}  // namespace quillory
