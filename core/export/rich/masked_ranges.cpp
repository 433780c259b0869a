/*
 * Converts byte offsets of a text into offsets of its masked form. The table records where each
 * mask lands; lookups binary-search it for the last span starting before an offset and measure on
 * from there. Starts and ends map separately, so a range cut by a hidden span grows outward.
 */
#include "core/export/rich/masked_ranges.h"

#include <algorithm>
#include <cstdint>

namespace quillory {
namespace {

// The last entry whose start is strictly below `x`, or null.
const MaskedSpan* entry_of(std::span<const MaskedSpan> table, std::size_t x) {
  // Needs a table sorted by start. An offset equal to a span's start is measured from the entry
  // before, which puts it at the mask's first byte.
  const auto it = std::partition_point(table.begin(), table.end(), [&](const MaskedSpan& s) { return s.start < x; });
  return it == table.begin() ? nullptr : &*(it - 1);
}

std::size_t map_start(std::span<const MaskedSpan> table, std::size_t s) {
  const MaskedSpan* e = entry_of(table, s);
  if (e == nullptr) return s;
  // With [5, 25) masked at 5, start 10 becomes 5 and start 30 becomes 5 + 12 + 5 = 22.
  return s < e->end ? e->masked_start : e->masked_start + kMaskLength + (s - e->end);
}

std::size_t map_end(std::span<const MaskedSpan> table, std::size_t x) {
  const MaskedSpan* e = entry_of(table, x);
  if (e == nullptr) return x;
  return x < e->end ? e->masked_start + kMaskLength : e->masked_start + kMaskLength + (x - e->end);
}

ByteRange map_range(std::span<const MaskedSpan> table, ByteRange r) {
  return ByteRange{map_start(table, r.start), map_end(table, r.end)};
}

}  // namespace

std::vector<MaskedSpan> masked_span_table(std::span<const ByteRange> hidden) {
  std::vector<MaskedSpan> out;
  std::int64_t shift = 0;
  for (const ByteRange& h : hidden) {
    const std::int64_t masked = static_cast<std::int64_t>(h.start) + shift;
    out.push_back(MaskedSpan{h.start, h.end, static_cast<std::size_t>(std::max<std::int64_t>(masked, 0))});
    // Signed, since masks can shorten or lengthen the text: 20 hidden bytes add -8, 4 add +8.
    shift += static_cast<std::int64_t>(kMaskLength) - static_cast<std::int64_t>(h.end - h.start);
  }
  return out;
}

std::vector<ByteRange> range_map_lookup(std::span<const ByteRange> ranges, std::span<const MaskedSpan> table) {
  std::vector<ByteRange> out;
  out.reserve(ranges.size());
  for (const ByteRange& r : ranges) out.push_back(map_range(table, r));
  return out;
}

std::vector<RangeRecord> range_map_records(std::span<const RangeRecord> records, std::span<const MaskedSpan> table) {
  std::vector<RangeRecord> out;
  out.reserve(records.size());
  for (const RangeRecord& r : records) out.push_back(RangeRecord{range_map_lookup(r.ranges, table), map_range(table, r.range)});
  return out;
}

}  // namespace quillory
