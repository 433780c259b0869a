// Timestamps and maps of timestamps as JSON values.
//
// A timestamp is written as its stamp text ("2024-03-01T10:20:30.456Z") and
// read as an RFC 3339 date-time with any one character between the date and
// the time (core/time/time.h's time_parse_stamp), limited to
// the years 0000 to 9999 after conversion to UTC. A refused text reads as
// "invalid input: not a valid timestamp: <text>".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/json/json_error.h"
#include "core/json/value/json_value.h"
#include "core/time/time.h"

namespace quillory {

using TimestampMap = std::map<std::string, Timestamp>;
using TimestampMapOfMaps = std::map<std::string, TimestampMap>;

// The reading rule of a timestamp text, including the year range check.
[[nodiscard]] Result<Timestamp> json_timestamp_parse(std::string_view text);
// The same rule for readers that only need to know: none for a refused text.
[[nodiscard]] std::optional<Timestamp> json_timestamp_from_text(std::string_view text);

// The JSON string value of a timestamp.
[[nodiscard]] nlohmann::json json_value_from_timestamp(Timestamp t);
// A timestamp from a JSON string value.
[[nodiscard]] JsonResult<Timestamp> timestamp_from_json_value(const nlohmann::json& value);
// A map of text to timestamp from a JSON object; the first bad member refuses the map.
[[nodiscard]] JsonResult<TimestampMap> timestamp_map_from_json_value(const nlohmann::json& value);
// A map of text to such maps.
[[nodiscard]] JsonResult<TimestampMapOfMaps> timestamp_map_of_maps_from_json_value(const nlohmann::json& value);

}  // namespace quillory
