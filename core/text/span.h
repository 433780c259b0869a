// Span: a byte range of a UTF-8 text, start inclusive, end exclusive. The back
// end reports every position in a text this way; the page cuts by it.
#pragma once

#include <compare>
#include <cstdint>

namespace quillory {

struct Span {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool operator==(const Span&) const = default;
  auto operator<=>(const Span&) const = default;
};

// Two byte ranges overlap when each starts before the other ends.
[[nodiscard]] constexpr bool spans_overlap(Span a, Span b) { return a.start < b.end && b.start < a.end; }

}  // namespace quillory
