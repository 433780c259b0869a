// Typed reading of the built-in kinds, from generic values and from text.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "core/json/store_enums.h"

namespace quillory {
namespace {

// Reads `json` (parsed as a generic value) as T; "ok" or the error text.
template <class T>
std::string read_value_as(std::string_view json) {
  // Going through a generic value drops the positions, which is why the expected texts in the
  // table have no line or column. The prefix below keeps a row with broken JSON from passing for a
  // refusal by the typed reader.
  auto value = json_parse_value(json);
  if (!value) return "unparsable: " + value.error().to_string();
  auto r = json_from_value<T>(*value);
  return r ? "ok" : r.error().to_string();
}

// Reads straight from the text, so a refusal ends with the line and column that the value route
// lacks.
template <class T>
std::string read_text_as(std::string_view json) {
  auto r = json_parse<T>(json);
  return r ? "ok" : r.error().to_string();
}

// One row of the table. `kind` must be a key of readers(), since it selects the C++ type that
// `json` is read as.
struct KindCase {
  std::string kind;
  std::string json;
  std::string expected;  // from the generic value (no position)
};

using Reader = std::function<std::string(std::string_view)>;

// Maps a kind's name to the reader of its type, which lets rows of different types share one table
// of plain strings. It is built on the first call and kept. A row naming a kind that isn't listed
// makes at() throw, and that row fails.
const std::map<std::string, Reader>& readers() {
  static const std::map<std::string, Reader> r = {
      {"string", read_value_as<std::string>},
      {"bool", read_value_as<bool>},
      {"u8", read_value_as<std::uint8_t>},
      {"u32", read_value_as<std::uint32_t>},
      {"u64", read_value_as<std::uint64_t>},
      {"i64", read_value_as<std::int64_t>},
      {"f64", read_value_as<double>},
      {"list", read_value_as<std::vector<std::string>>},
      {"optional u8", read_value_as<std::optional<std::uint8_t>>},
      {"sort", read_value_as<StreamSort>},
      {"view", read_value_as<StackView>},
      {"timestamp", read_value_as<Timestamp>},
      {"map", read_value_as<std::map<std::string, std::uint8_t>>},
  };
  return r;
}

class KindTable : public ::testing::TestWithParam<KindCase> {};

TEST_P(KindTable, ReadsOrRefusesWithTheExactText) {
  const auto& c = GetParam();
  // Rows are numbered rather than named in the test output, so the kind and the JSON are added to
  // the failure message.
  EXPECT_EQ(readers().at(c.kind)(c.json), c.expected) << c.kind << " " << c.json;
}

// Integer kinds are tried at the edge of their range and just past it, such as 4294967295 and
// 4294967296 for u32. "-0" counts as a float because an integer has no negative zero. In the list
// ["a",1,null] the error names the 1: reading stops at the first bad element, so the null is not
// reported.
INSTANTIATE_TEST_SUITE_P(
    Kinds, KindTable,
    ::testing::Values(
        KindCase{"string", "\" padded \"", "ok"},
        KindCase{"string", "null", "invalid type: null, expected a string"},
        KindCase{"string", "5", "invalid type: integer `5`, expected a string"},
        KindCase{"string", "[]", "invalid type: sequence, expected a string"},
        KindCase{"string", "{}", "invalid type: map, expected a string"},
        KindCase{"bool", "true", "ok"},
        KindCase{"bool", "0", "invalid type: integer `0`, expected a boolean"},
        KindCase{"bool", "1", "invalid type: integer `1`, expected a boolean"},
        KindCase{"bool", "null", "invalid type: null, expected a boolean"},
        KindCase{"bool", "\"true\"", "invalid type: string \"true\", expected a boolean"},
        KindCase{"u8", "255", "ok"},
        KindCase{"u8", "300", "invalid value: integer `300`, expected u8"},
        KindCase{"u8", "-1", "invalid value: integer `-1`, expected u8"},
        KindCase{"u8", "3.0", "invalid type: floating point `3.0`, expected u8"},
        KindCase{"u8", "3e0", "invalid type: floating point `3.0`, expected u8"},
        KindCase{"u8", "-0", "invalid type: floating point `-0.0`, expected u8"},
        KindCase{"u8", "true", "invalid type: boolean `true`, expected u8"},
        KindCase{"u32", "4294967295", "ok"},
        KindCase{"u32", "4294967296", "invalid value: integer `4294967296`, expected u32"},
        KindCase{"u32", "-5", "invalid value: integer `-5`, expected u32"},
        KindCase{"u64", "18446744073709551615", "ok"},
        KindCase{"u64", "18446744073709551616", "invalid value: integer `18446744073709551616`, expected u64"},
        KindCase{"i64", "-9223372036854775808", "ok"},
        KindCase{"i64", "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
        KindCase{"f64", "7", "ok"},
        KindCase{"f64", "\"7\"", "invalid type: string \"7\", expected f64"},
        KindCase{"list", "[]", "ok"},
        KindCase{"list", "null", "invalid type: null, expected a sequence"},
        KindCase{"list", "[\"a\",1,null]", "invalid type: integer `1`, expected a string"},
        KindCase{"optional u8", "null", "ok"},
        KindCase{"optional u8", "256", "invalid value: integer `256`, expected u8"},
        KindCase{"sort", "\"kind\"", "ok"},
        KindCase{"sort", "{\"manual\":null}", "ok"},
        KindCase{"sort", "\"Newest\"",
                 "unknown variant `Newest`, expected one of `newest`, `oldest`, `touched`, `kind`, `manual`"},
        KindCase{"view", "\"gri\"", "unknown variant `gri`, expected `stream` or `grid`"},
        KindCase{"view", "\" grid\"", "unknown variant ` grid`, expected `stream` or `grid`"},
        KindCase{"view", "{\"grid\":null}", "ok"},
        KindCase{"view", "{\"grid\":1}", "invalid type: integer `1`, expected unit"},
        KindCase{"view", "{\"grid\":null,\"stream\":null}", "invalid value: map, expected map with a single key"},
        KindCase{"view", "{}", "invalid value: map, expected map with a single key"},
        KindCase{"view", "{\"Grid\":null}", "unknown variant `Grid`, expected `stream` or `grid`"},
        KindCase{"view", "null", "invalid type: null, expected string or map"},
        KindCase{"view", "[\"grid\"]", "invalid type: sequence, expected string or map"},
        KindCase{"timestamp", "\"2024-03-01T10:20:30.456Z\"", "ok"},
        KindCase{"timestamp", "\"2024-03-01T10:20:30\"",
                 "invalid input: not a valid timestamp: 2024-03-01T10:20:30"},
        KindCase{"timestamp", "null", "invalid type: null, expected a string"},
        KindCase{"map", "{\"a\":1,\"b\":2}", "ok"},
        KindCase{"map", "{\"a\":1,\"b\":-2}", "invalid value: integer `-2`, expected u8"},
        KindCase{"map", "[]", "invalid type: sequence, expected a map"}));

// The column is that of the value's last character: 300 fills columns 1 to 3 and is reported at 3.
TEST(JsonTextRead, ErrorsCarryTheLineAndColumnOfTheValue) {
  EXPECT_EQ(read_text_as<std::uint8_t>("300"), "invalid value: integer `300`, expected u8 at line 1 column 3");
  EXPECT_EQ(read_text_as<std::vector<std::string>>("[\"a\",\n  null]"),
            "invalid type: null, expected a string at line 2 column 6");
  // The space after 2.5 is not counted: the number fills columns 5 to 7, and 7 is reported.
  EXPECT_EQ(read_text_as<std::vector<std::uint8_t>>("[1, 2.5 ]"),
            "invalid type: floating point `2.5`, expected u8 at line 1 column 7");
  EXPECT_EQ(read_text_as<StackView>("\"Grid\""), "unknown variant `Grid`, expected `stream` or `grid` at line 1 column 6");
}

TEST(JsonTextRead, IntegersBeyond64BitsAreOutOfRangeNotFloats) {
  // This is 2 to the power 64, one more than u64 holds. Its 20 digits put the error at column 20.
  EXPECT_EQ(read_text_as<std::uint64_t>("18446744073709551616"),
            "invalid value: integer `18446744073709551616`, expected u64 at line 1 column 20");
  // The sign is part of the number, so 20 digits after a minus end at column 21.
  EXPECT_EQ(read_text_as<std::uint8_t>("-99999999999999999999"),
            "invalid value: integer `-99999999999999999999`, expected u8 at line 1 column 21");
  // Also too large for 64 bits, but the exponent makes it a float by its spelling, so the type is
  // refused and not the range.
  EXPECT_EQ(read_text_as<std::uint64_t>("1e20"), "invalid type: floating point `1e+20`, expected u64 at line 1 column 4");
}

TEST(JsonTextRead, NestedOptionalKeepsNullApartFromAValue) {
  auto null_read = json_parse<std::optional<std::optional<std::string>>>("null");
  ASSERT_TRUE(null_read);
  // The outer optional is engaged although the text was null. A record member of this type can
  // thus tell a null from a key that was not given, which leaves the outer one empty.
  ASSERT_TRUE(null_read->has_value());
  EXPECT_FALSE(null_read->value().has_value());
  // A value other than null passes through both optional readers and ends up in the inner one.
  auto value_read = json_parse<std::optional<std::optional<std::string>>>("\"x\"");
  ASSERT_TRUE(value_read);
  EXPECT_EQ(value_read->value(), "x");
}

// The map reader stores with insert_or_assign, so the later 2 replaces the 1. A plain insert would
// keep the first value, and a record would refuse the repeat as a duplicate field.
TEST(JsonTextRead, TextMapKeepsTheLastRepeat) {
  auto m = json_parse<std::map<std::string, std::uint8_t>>("{\"a\":1,\"a\":2}");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->at("a"), 2);
}

TEST(JsonTextRead, GenericMemberObeysTheNestingLimitFromTheRoot) {
  // A generic value one level inside a record counts that level too.
  std::string text = "[" + std::string(126, '[') + std::string(126, ']') + "]";
  // The vector's own bracket is level 1 and the element adds 126, which makes 127, the deepest
  // nesting accepted.
  EXPECT_TRUE(json_parse<std::vector<nlohmann::json>>(text));
  // One level more: the element alone has 127 levels and would be accepted as a whole text, but
  // inside the vector it reaches 128.
  text = "[" + std::string(127, '[') + std::string(127, ']') + "]";
  auto refused = json_parse<std::vector<nlohmann::json>>(text);
  ASSERT_FALSE(refused);
  // Only the message is compared here, without the position that to_string() would add.
  EXPECT_EQ(refused.error().message, "recursion limit exceeded");
}

TEST(JsonGenericValue, IntegersBuiltInCodeReadAsUnsigned) {
  // Generic values made by code hold small non-negative integers as signed.
  nlohmann::json v = 12;
  // read_unsigned refuses everything the view calls signed_int, so this passes only while the view
  // reports the stored signed 12 as unsigned_int. If that changed, numbers set by code would be
  // refused although the same numbers from text were read.
  auto r = json_from_value<std::uint8_t>(v);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 12);
  // A negative number stays signed and is refused by value, with the same words as when it is
  // parsed from text.
  EXPECT_EQ(json_from_value<std::uint8_t>(nlohmann::json(-3)).error().message,
            "invalid value: integer `-3`, expected u8");
}


// A JSON failure leaving a CoreError function through the one-line check.
Result<int> parsed_number(std::string_view text) {
  // The macro returns early on failure. This function answers a core Result, so the JsonError has
  // to turn into a CoreError on the way out, and that conversion is what the test below checks.
  QUILLORY_TRY_ASSIGN(const int n, json_parse<int>(text));
  return n;
}

TEST(JsonTextRead, FailureLeavesACoreFunctionAsInvalidInputWithItsText) {
  EXPECT_EQ(parsed_number("7"), 7);
  auto bad = parsed_number("\"seven\"");
  // Stops the test here if the read succeeded, because the checks below need an error to look at.
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code(), ErrorCode::invalid_input);
  // The expected detail comes from parsing the same text again, so it includes the line and column
  // and follows any change of wording in the reader.
  EXPECT_EQ(bad.error().detail(), json_parse<int>("\"seven\"").error().to_string());
}

}  // namespace
}  // namespace quillory
