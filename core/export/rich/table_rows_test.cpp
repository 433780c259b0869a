/*
 * Checks two independent helpers: table rows built from tabbed text, and byte ranges carried over
 * to a masked text, where each hidden range in these cases takes up 12 bytes.
 */
#include "core/export/rich/masked_ranges.h"
#include "core/export/rich/table_rows.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillory {
namespace {

TEST(TableRows, CellsAtTabsEscaped) {
  EXPECT_EQ(tsv_line_to_table_row("a\tb"), "<tr><td><p>a</p></td><td><p>b</p></td></tr>");
  EXPECT_EQ(tsv_line_to_table_row("a\t"), "<tr><td><p>a</p></td><td><p></p></td></tr>");
  EXPECT_EQ(tsv_line_to_table_row(""), "<tr><td><p></p></td></tr>");
  EXPECT_EQ(tsv_line_to_table_row("x<y & \"z\""), "<tr><td><p>x&lt;y &amp; \"z\"</p></td></tr>");
}

TEST(MaskedRanges, RangesFollowTheMasks) {
  const std::vector<ByteRange> one = {{10, 30}};
  const auto table = masked_span_table(one);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].masked_start, 10u);
  // 20 hidden bytes become 12, so what follows moves left by 8: {30, 40} becomes {22, 32}. A range
  // inside the hidden one, {12, 20}, widens to the whole mask, {10, 22}.
  const std::vector<ByteRange> ranges = {{0, 5}, {12, 20}, {30, 40}, {5, 35}, {10, 30}};
  EXPECT_EQ(range_map_lookup(ranges, table),
            (std::vector<ByteRange>{{0, 5}, {10, 22}, {22, 32}, {5, 27}, {10, 22}}));

  const std::vector<ByteRange> two = {{10, 30}, {40, 44}};
  const auto table2 = masked_span_table(two);
  // 40 - 8 = 32. The second range grows from 4 bytes to 12, which cancels the first shift, so {44,
  // 50} stays put.
  EXPECT_EQ(table2[1].masked_start, 32u);
  EXPECT_EQ(range_map_lookup(std::vector<ByteRange>{{44, 50}}, table2), (std::vector<ByteRange>{{44, 50}}));
  EXPECT_EQ(range_map_lookup(ranges, {}), ranges);

  const std::vector<RangeRecord> records = {{{{12, 20}, {30, 40}}, {5, 35}}};
  EXPECT_EQ(range_map_records(records, table),
            (std::vector<RangeRecord>{{{{10, 22}, {22, 32}}, {5, 27}}}));
}

TEST(MaskedRanges, MaskedStartNeverBelowZero) {
  // A 100-byte span shifts the next mask 88 bytes left; it starts at 95 - 88.
  const std::vector<ByteRange> hidden = {{0, 100}, {95 + 100, 200 + 100}};
  EXPECT_EQ(masked_span_table(hidden)[1].masked_start, 107u);
  const std::vector<ByteRange> shrinking = {{5, 200}, {201, 202}};
  // 195 hidden bytes become 12, a shift of 183, and 201 - 183 = 18.
  EXPECT_EQ(masked_span_table(shrinking)[1].masked_start, 18u);
}

}  // namespace
}  // namespace quillory
