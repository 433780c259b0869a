// Whether a JSON value fits one of the bridge's own argument schemas.
//
// Only the keywords those schemas use are judged: "type" (one name or a
// list), "enum", "properties", "required", "additionalProperties" (a schema),
// "items", "minimum", "maximum" and "format" "date-time", read by the
// socket's own timestamp rule (an RFC 3339 date-time with an offset, years 0000
// to 9999 in UTC); "description" is a note. "integer" means a number whose
// value is whole, as JSON Schema counts it: 10, 10.0 and 1e1 alike. The
// socket's readers take only integers written without fraction or exponent,
// so schema_whole_numbers rewrites such values as integers before a call.
//
//   if (auto why = schema_mismatch(tool->input_schema, args)) reply_tool_error(*why);
//   schema_whole_numbers(tool->input_schema, args);
//
// Pure; any thread.
#pragma once

#include <optional>
#include <string>

#include "core/json/value/json_value.h"

namespace quillory::desktop {

// None when `value` fits `schema`; otherwise the first misfit, as a sentence
// that names the argument, for the assistant to correct its call
// ("The argument \"limit\" must be at most 4294967295.").
[[nodiscard]] std::optional<std::string> schema_mismatch(const nlohmann::json& schema, const nlohmann::json& value);

// Writes each whole number that `schema` asks an integer for as an integer
// (10.0 and 1e1 become 10); one beyond 64 bits stays as it is. For a value
// that fits the schema.
void schema_whole_numbers(const nlohmann::json& schema, nlohmann::json& value);

}  // namespace quillory::desktop
