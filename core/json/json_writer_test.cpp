// Writing: number and string forms, compact and pretty layouts, generic values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "core/json/store_enums.h"

namespace quillory {
namespace {

// Compares the writer's output with whole expected strings, so a change of one separator, digit or
// escape shows up. A table of doubles drives the parameterised number test, which also parses each
// finite text back. The other tests cover string escapes, both layouts, generic values and
// timestamps. Each builds its own writer or calls a whole-text helper, so no state passes between
// them.
struct FloatCase {
  double value;
  std::string text;
};

class FloatTable : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatTable, ShortestRoundTripInThePlainOrExponentForm) {
  EXPECT_EQ(json_number_text(GetParam().value), GetParam().text);
  // Every finite form reads back as the same double.
  if (std::isfinite(GetParam().value)) {
    auto back = json_parse<double>(GetParam().text);
    // Stops here on a failed parse, because the lines below dereference the result.
    ASSERT_TRUE(back);
    // -0.0 == 0.0 holds for doubles, so the equality check alone would miss a lost minus sign.
    EXPECT_EQ(std::signbit(*back), std::signbit(GetParam().value));
    EXPECT_EQ(*back, GetParam().value);
  }
}

// The cases sit on both sides of each switch of form: 0.00001 stays plain while 0.000001 becomes
// 1e-6, and 1e15 is written out while 1e16 becomes 1e+16. The largest finite double and 5e-324,
// the smallest positive one, cover the ends of the range.
INSTANTIATE_TEST_SUITE_P(
    Floats, FloatTable,
    ::testing::Values(FloatCase{1024.0, "1024.0"}, FloatCase{0.1, "0.1"}, FloatCase{0.00001, "0.00001"},
                      FloatCase{0.000001, "1e-6"}, FloatCase{1e16, "1e+16"}, FloatCase{1e15, "1000000000000000.0"},
                      FloatCase{-0.0, "-0.0"}, FloatCase{0.0, "0.0"}, FloatCase{12.34, "12.34"},
                      FloatCase{0.001234, "0.001234"}, FloatCase{1.5e-7, "1.5e-7"}, FloatCase{1.234e17, "1.234e+17"},
                      FloatCase{-2.5, "-2.5"}, FloatCase{123456789012345.6, "123456789012345.6"},
                      FloatCase{0.30000000000000004, "0.30000000000000004"},
                      FloatCase{std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
                      FloatCase{5e-324, "5e-324"},
                      FloatCase{std::numeric_limits<double>::quiet_NaN(), "null"},
                      FloatCase{std::numeric_limits<double>::infinity(), "null"},
                      FloatCase{-std::numeric_limits<double>::infinity(), "null"}));

TEST(JsonWriterStrings, EscapesOnlyWhatMustBeEscaped) {
  EXPECT_EQ(json_quote(std::string("a\x01z\x1f") + "\"\\\b\t\n\f\r"), "\"a\\u0001z\\u001f\\\"\\\\\\b\\t\\n\\f\\r\"");
  // The length is passed explicitly because a plain "\0" literal would be read as an empty C
  // string.
  EXPECT_EQ(json_quote(std::string("\0", 1)), "\"\\u0000\"");
  // Solidus, U+007F and non-ASCII stay as they are.
  EXPECT_EQ(json_quote("/\x7f\xc3\xa9\xf0\x9f\x98\x80"), "\"/\x7f\xc3\xa9\xf0\x9f\x98\x80\"");
}

TEST(JsonWriterLayout, CompactWritesNoWhiteSpace) {
  JsonWriter w;
  // "obj" is opened by hand with key() and begin_object(). Its end_object() returns to the outer
  // level, so "color" must get a comma and land beside "obj", not inside it.
  w.begin_object()
      .field("n", 5u)
      .field("i", -7)
      .field("list", std::vector<std::string>{"a", "b"})
      .field("none", std::optional<std::string>{})
      .field("empty", std::vector<int>{})
      .key("obj")
      .begin_object()
      .end_object()
      .field("color", PaperColor::gray)
      .field("at", Timestamp{std::chrono::milliseconds{1709288430456}})
      .field("flag", true)
      .end_object();
  EXPECT_EQ(w.text(),
            "{\"n\":5,\"i\":-7,\"list\":[\"a\",\"b\"],\"none\":null,\"empty\":[],\"obj\":{},\"color\":\"gray\","
            "\"at\":\"2024-03-01T10:20:30.456Z\",\"flag\":true}");
}

TEST(JsonWriterLayout, PrettyIndentsTwoSpacesPerLevel) {
  JsonWriter w(JsonLayout::pretty);
  // "pairs" nests three levels: its inner array is indented by 4 spaces and the numbers by 6.
  // Empty containers stay on the line of their key.
  w.begin_object()
      .field("name", "x")
      .field("pairs", std::vector<std::vector<int>>{{1, 2}})
      .field("empty", std::map<std::string, int>{})
      .field("none", std::vector<int>{})
      .end_object();
  EXPECT_EQ(w.text(),
            "{\n"
            "  \"name\": \"x\",\n"
            "  \"pairs\": [\n"
            "    [\n"
            "      1,\n"
            "      2\n"
            "    ]\n"
            "  ],\n"
            "  \"empty\": {},\n"
            "  \"none\": []\n"
            "}");
  EXPECT_EQ(json_to_string(std::vector<int>{}, JsonLayout::pretty), "[]");
}

TEST(JsonWriterGeneric, ObjectsInSortedKeyOrderWithOurNumberForms) {
  // 18446744073709551615 is 2^64 - 1, too large for a signed 64-bit integer, so it must stay
  // unsigned from parse to output. 1.0 must not shrink to 1.
  auto v = json_parse_value("{\"z\":1.0,\"a\":[1e-6,-0.0,18446744073709551615,-3],\"m\":{\"b\":null,\"a\":\"\\u0001\"}}");
  ASSERT_TRUE(v);
  EXPECT_EQ(json_write_value(*v), "{\"a\":[1e-6,-0.0,18446744073709551615,-3],\"m\":{\"a\":\"\\u0001\",\"b\":null},\"z\":1.0}");
  EXPECT_EQ(json_write_value_pretty(nlohmann::json::object({{"k", nlohmann::json::array({1})}})),
            "{\n  \"k\": [\n    1\n  ]\n}");
  // JSON text has no NaN, so the value is built directly instead of parsed.
  nlohmann::json nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(json_write_value(nan), "null");
}

TEST(JsonWriterTimestamps, MillisecondsAreCutNotRounded) {
  // The fraction .4569 would round to .457; cutting it gives .456.
  auto t = json_parse<Timestamp>("\"2024-03-01T10:20:30.4569Z\"");
  ASSERT_TRUE(t);
  EXPECT_EQ(json_to_string(*t), "\"2024-03-01T10:20:30.456Z\"");
  TimestampMap m{{"b", *t}, {"a", *t}};
  JsonWriter w;
  timestamp_map_write_json(w, m);
  EXPECT_EQ(w.text(), "{\"a\":\"2024-03-01T10:20:30.456Z\",\"b\":\"2024-03-01T10:20:30.456Z\"}");
}

}  // namespace
}  // namespace quillory
