// Timestamps as JSON: the stamp text, the year range and timestamp maps.
#include "core/json/json_timestamp.h"

#include "core/json/json_read.h"

namespace quillory {

namespace {

// Stamp texts hold four-digit years; an offset can push a date-time just
// outside them, and such a time is refused like any other bad text.
bool in_stamp_years(Timestamp t) {
  const auto year = std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(t)).year();
  return year >= std::chrono::year{0} && year <= std::chrono::year{9999};
}

}  // namespace

Result<Timestamp> json_timestamp_parse(std::string_view text) {
  auto t = time_parse_stamp(text, StampSeparator::any);
  if (!t) return t;
  if (!in_stamp_years(*t)) return fail(CoreError::invalid_input("not a valid timestamp: " + std::string(text)));
  return t;
}

std::optional<Timestamp> json_timestamp_from_text(std::string_view text) {
  auto t = time_stamp_from_text(text, StampSeparator::any);
  if (!t || !in_stamp_years(*t)) return std::nullopt;
  return t;
}

nlohmann::json json_value_from_timestamp(Timestamp t) { return nlohmann::json(time_format_stamp(t)); }

JsonResult<Timestamp> timestamp_from_json_value(const nlohmann::json& value) {
  return json_from_value<Timestamp>(value);
}

JsonResult<TimestampMap> timestamp_map_from_json_value(const nlohmann::json& value) {
  return json_from_value<TimestampMap>(value);
}

JsonResult<TimestampMapOfMaps> timestamp_map_of_maps_from_json_value(const nlohmann::json& value) {
  return json_from_value<TimestampMapOfMaps>(value);
}

}  // namespace quillory
