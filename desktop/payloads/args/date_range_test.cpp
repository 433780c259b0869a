/*
 * Checks that a DateRange reads from objects and arrays, and that bad input gives the exact
 * reason. Text is parsed to a JSON value first and then converted, so the refusals tested here
 * come from the conversion and carry no command or key prefix.
 */
#include "desktop/payloads/args/date_range.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/json/json_read.h"

namespace quillory {
namespace {

using namespace std::chrono_literals;

// The text must be valid JSON: a failed EXPECT does not stop the function, and the value is
// dereferenced right after.
JsonResult<DateRange> read(std::string_view text) {
  auto value = json_parse_value(text);
  EXPECT_TRUE(value.has_value());
  return json_from_value<DateRange>(*value);
}

TEST(DateRangeArg, DefaultsAndInstants) {
  EXPECT_EQ(read("{}"), DateRange{});
  EXPECT_EQ(read("[]"), DateRange{});
  // The same instant in two offsets; the fraction is cut, not rounded.
  const auto range = read(R"({"on":"changed","from":"2024-05-01T10:00:00.123999Z","to":"2024-05-01T12:00:00.123+02:00"})");
  ASSERT_TRUE(range);
  // 12:00 at +02:00 is 10:00 UTC, so both ends give this instant. The fraction .123999 becomes 123
  // ms; rounding would give 124.
  const Timestamp instant = std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + 10h + 123ms;
  EXPECT_EQ(*range, (DateRange{DateField::changed, instant, instant}));
  // Later `from` than `to` is the search's business.
  EXPECT_TRUE(read(R"(["created","2025-01-01T00:00:00Z","2024-01-01T00:00:00Z"])"));
}

TEST(DateRangeArg, Refusals) {
  // A date without a time is no timestamp, and a number is refused because timestamps are read
  // from text. The fourth array value is refused for the length although it is null.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"on":"modified"})", "unknown variant `modified`, expected `created` or `changed`"},
      {R"({"on":null})", "invalid type: null, expected string or map"},
      {R"({"from":"2024-05-01"})", "invalid input: not a valid timestamp: 2024-05-01"},
      {R"({"to":1714557600})", "invalid type: integer `1714557600`, expected a string"},
      {R"(["created",null,null,null])", "invalid length 4, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct DateRange"},
  };
  for (const auto& [json, message] : cases) {
    SCOPED_TRACE(json);
    const auto got = read(json);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, message);
  }
}

}  // namespace
}  // namespace quillory
