// Timestamps read from JSON: the RFC 3339 forms, refusals and timestamp maps.
#include <gtest/gtest.h>

#include <string>

#include "core/json/json.h"

namespace quillory {
namespace {

// Quotes a text as a JSON string, parses it as a timestamp and gives back a single string: the
// stamp text on success or the bare refusal message otherwise. Each table row can therefore state
// either outcome in its expected column, and the line and column of an error play no part in the
// comparison. The last test leaves this path and reads timestamps and maps through generic JSON
// values instead.
std::string read_stamp(std::string_view text) {
  auto t = json_parse<Timestamp>(json_quote(text));
  return t ? time_format_stamp(*t) : t.error().message;
}

struct StampCase {
  std::string text;
  std::string expected;  // stamp text or the refusal
};

class TimestampTable : public ::testing::TestWithParam<StampCase> {};

TEST_P(TimestampTable, ReadsOrRefuses) { EXPECT_EQ(read_stamp(GetParam().text), GetParam().expected); }

std::string refused(const std::string& text) { return "invalid input: not a valid timestamp: " + text; }

// The row with +01:00 moves back one hour into UTC and its fraction .4569 is cut to .456, not
// rounded up. Second 60 is accepted on 2016-12-31, where it reads as 59.999, but refused one day
// earlier. The two bytes C3 A9 form one character and so pass as the single separator; that
// literal is split in two because the hex escape would otherwise take in the digits of "10".
INSTANTIATE_TEST_SUITE_P(
    Stamps, TimestampTable,
    ::testing::Values(StampCase{"2024-03-01T10:20:30.456Z", "2024-03-01T10:20:30.456Z"},
                      StampCase{"2024-03-01 10:20:30.456Z", "2024-03-01T10:20:30.456Z"},
                      StampCase{"2024-03-01x10:20:30.456Z", "2024-03-01T10:20:30.456Z"},
                      StampCase{"2024-03-01\xC3\xA9" "10:20:30.456Z", "2024-03-01T10:20:30.456Z"},
                      StampCase{"2024-03-0110:20:30.456Z", refused("2024-03-0110:20:30.456Z")},
                      StampCase{"2024-03-01t10:20:30.456z", "2024-03-01T10:20:30.456Z"},
                      StampCase{"2024-03-01T11:20:30.4569+01:00", "2024-03-01T10:20:30.456Z"},
                      StampCase{"2024-03-01T10:20:30.123456789123Z", "2024-03-01T10:20:30.123Z"},
                      StampCase{"2016-12-31T23:59:60Z", "2016-12-31T23:59:59.999Z"},
                      StampCase{"2016-12-30T23:59:60Z", refused("2016-12-30T23:59:60Z")},
                      StampCase{"2024-03-01T10:20:30", refused("2024-03-01T10:20:30")},
                      StampCase{"2024-02-30T10:20:30Z", refused("2024-02-30T10:20:30Z")},
                      StampCase{"2024-03-01T24:00:00Z", refused("2024-03-01T24:00:00Z")},
                      StampCase{"2024-03-01T10:20:30.Z", refused("2024-03-01T10:20:30.Z")},
                      StampCase{"2024-03-01T10:20:30Zx", refused("2024-03-01T10:20:30Zx")},
                      // Years outside 0000 to 9999 once in UTC.
                      StampCase{"0000-01-01T00:30:00+01:00", refused("0000-01-01T00:30:00+01:00")},
                      StampCase{"9999-12-31T23:30:00-01:00", refused("9999-12-31T23:30:00-01:00")},
                      StampCase{"0000-01-01T00:00:00Z", "0000-01-01T00:00:00.000Z"},
                      StampCase{"9999-12-31T23:59:59.999Z", "9999-12-31T23:59:59.999Z"}));

TEST(JsonTimestampValues, GenericValuesAndMaps) {
  auto t = timestamp_from_json_value(nlohmann::json("2024-03-01T10:20:30.456Z"));
  // ASSERT_TRUE leaves the test on failure, so the result is not dereferenced below when it holds
  // an error.
  ASSERT_TRUE(t);
  EXPECT_EQ(json_value_from_timestamp(*t), nlohmann::json("2024-03-01T10:20:30.456Z"));
  EXPECT_EQ(timestamp_from_json_value(nlohmann::json(5)).error().message, "invalid type: integer `5`, expected a string");

  auto maps = json_parse_value("{\"dev1\":{\"a\":\"2024-03-01T10:20:30Z\"},\"dev2\":{}}");
  ASSERT_TRUE(maps);
  auto read = timestamp_map_of_maps_from_json_value(*maps);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->at("dev1").at("a"), *time_parse_stamp("2024-03-01T10:20:30Z"));
  // An empty inner object still leaves its key in the outer map.
  EXPECT_TRUE(read->at("dev2").empty());

  auto bad = json_parse_value("{\"a\":\"2024-03-01T10:20:30Z\",\"b\":\"soon\"}");
  ASSERT_TRUE(bad);
  // The message quotes the refused text but not the key "b" it stood under.
  EXPECT_EQ(timestamp_map_from_json_value(*bad).error().message, "invalid input: not a valid timestamp: soon");
  // The array is refused for its type, although it is empty and has no bad member.
  EXPECT_EQ(timestamp_map_from_json_value(nlohmann::json::array()).error().message,
            "invalid type: sequence, expected a map");
}

}  // namespace
}  // namespace quillory
