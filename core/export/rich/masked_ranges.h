// Carrying byte ranges of a text into its masked form, where every hidden
// span became a mask of exactly kMaskLength bytes. A range that starts or
// ends inside a hidden span widens to cover its whole mask. Pure; any thread.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace quillory {

inline constexpr std::size_t kMaskLength = 12;

// A hidden span [start, end) of the unmasked text and where its mask begins.
struct MaskedSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t masked_start = 0;
};

struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const ByteRange&) const = default;
};

struct RangeRecord {
  std::vector<ByteRange> ranges;
  ByteRange range;
  bool operator==(const RangeRecord&) const = default;
};

// The span table of sorted, disjoint hidden spans, masked starts filled in
// (never below zero).
[[nodiscard]] std::vector<MaskedSpan> masked_span_table(std::span<const ByteRange> hidden);

[[nodiscard]] std::vector<ByteRange> range_map_lookup(std::span<const ByteRange> ranges,
                                                      std::span<const MaskedSpan> table);
[[nodiscard]] std::vector<RangeRecord> range_map_records(std::span<const RangeRecord> records,
                                                         std::span<const MaskedSpan> table);

}  // namespace quillory
