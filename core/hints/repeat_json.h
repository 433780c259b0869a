// JSON forms of the Repeat rule: the compact text form (the notes table's
// repeat column, the Note record, the due hint) and the generic-value form that
// sync carries. Both read from an object (keys in any order, unknown keys
// skipped, a repeated key refused) or from an array of exactly four members.
//
// Readers and writers are pure; any thread may call them.
#pragma once

#include <span>
#include <string_view>

#include "core/hints/repeat_rule.h"
#include "core/json/json_read.h"
#include "core/json/json_view.h"
#include "core/json/json_writer.h"
#include "core/json/value/json_value.h"

namespace quillory {

std::span<const std::string_view> json_enum_names(RepeatUnit);
std::span<const std::string_view> json_enum_names(DayOfWeek);

[[nodiscard]] JsonStatus json_read(const JsonView& v, Repeat& out);
void json_write(JsonWriter& w, const Repeat& rule);

// {"unit":..,"every":..,"weekday":..,"dayOfMonth":..}, all four always written.
void repeat_write_json(JsonWriter& w, const Repeat& rule);
[[nodiscard]] JsonResult<Repeat> json_parse_repeat(std::string_view text);

[[nodiscard]] nlohmann::json repeat_to_json_value(const Repeat& rule);
[[nodiscard]] JsonResult<Repeat> repeat_from_json_value(const nlohmann::json& value);

}  // namespace quillory
