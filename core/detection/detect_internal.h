// Helpers shared by the detector's files; not part of the module's interface.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/hints/hints.h"
#include "core/detection/regex.h"
#include "core/detection/unicode_scan.h"
#include "core/time/time.h"

namespace quillory::detect {

// Sorted, disjoint ranges with a logarithmic overlap test. Ranges that overlap
// are merged on construction (touching ones stay apart; they do not overlap).
class RangeSet {
 public:
  RangeSet() = default;
  explicit RangeSet(std::vector<Span> ranges) {
    std::sort(ranges.begin(), ranges.end());
    for (const Span& r : ranges) {
      if (r.start >= r.end) continue;
      if (!ranges_.empty() && r.start < ranges_.back().end) {
        ranges_.back().end = std::max(ranges_.back().end, r.end);
      } else {
        ranges_.push_back(r);
      }
    }
  }
  [[nodiscard]] bool overlaps(std::size_t s, std::size_t e) const {
    auto it = std::partition_point(ranges_.begin(), ranges_.end(), [&](const Span& r) { return r.end <= s; });
    return it != ranges_.end() && it->start < e && s < e;
  }
  [[nodiscard]] bool empty() const { return ranges_.empty(); }

 private:
  std::vector<Span> ranges_;
};

[[nodiscard]] inline Span span_of(std::size_t s, std::size_t e) {
  return Span{static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(e)};
}

// The first match of `re` that overlaps none of `code`.
[[nodiscard]] inline std::optional<RegexMatch> first_outside(const Regex& re, std::string_view text,
                                                             const RangeSet& code) {
  std::optional<RegexMatch> found;
  re.for_each(text, [&](const RegexMatch& m) {
    if (code.overlaps(m.start(), m.end())) return true;
    found = m;
    return false;
  });
  return found;
}

// A clock time found in the text.
struct ClockTime {
  Span span;
  unsigned hour = 0;
  unsigned minute = 0;
};

struct DueInputs {
  std::string_view text;
  const RangeSet* code = nullptr;
  const std::vector<ClockTime>* clocks = nullptr;
  DateTime now;
};

// Steps of due detection (due.cpp).
[[nodiscard]] std::vector<ClockTime> find_clock_times(std::string_view text, const RangeSet& code);
[[nodiscard]] std::optional<DueHint> find_due(const DueInputs& in);

}  // namespace quillory::detect
