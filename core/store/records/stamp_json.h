// The JSON form of a change's hybrid-clock Stamp: {"hlc": stamp text,
// "device": device id}, written compactly with "hlc" first. That exact text is
// what every `_stamp` column and shared_tombstones.stamp hold; sync files
// embed stamps as generic values, where the keys come out sorted ("device"
// before "hlc"). Readers take the object (keys in any order, unknown keys
// skipped, a repeated key refused) or the two-element array form.
//
// Pure functions; any thread may call them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json_error.h"
#include "core/json/json_view.h"
#include "core/json/json_writer.h"
#include "core/json/value/json_value.h"
#include "core/time/time.h"

namespace quillory {

[[nodiscard]] JsonStatus json_read(const JsonView& v, Stamp& out);
void json_write(JsonWriter& w, const Stamp& stamp);

// Writes the stamp object into `w` ("hlc", then "device").
void stamp_write_json(JsonWriter& w, const Stamp& stamp);
// The compact text a stamp column receives.
[[nodiscard]] std::string stamp_to_column_text(const Stamp& stamp);
// An optional stamp as a column value: its text, or none for NULL.
[[nodiscard]] std::optional<std::string> stamp_to_column_text(const std::optional<Stamp>& stamp);
// The stamp as a generic object (keys sorted: "device", "hlc").
[[nodiscard]] nlohmann::json stamp_to_json_value(const Stamp& stamp);
[[nodiscard]] nlohmann::json stamp_list_to_json_value(const std::vector<Stamp>& stamps);
// A whole text as one stamp; only white space may follow it.
[[nodiscard]] JsonResult<Stamp> json_parse_stamp(std::string_view text);

}  // namespace quillory
