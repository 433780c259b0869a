// JSON form of the hints record: an object with all twelve keys in their fixed
// order (lists as arrays, absent optional members as null), written compactly.
// Readers take the object form (no key required, unknown keys skipped, a
// repeated key refused) or the array form of the members in order.
//
// Pure; any thread may call these.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/hints/hints.h"
#include "core/json/json_read.h"
#include "core/json/json_view.h"
#include "core/json/json_writer.h"

namespace quillory {

std::span<const std::string_view> json_enum_names(Carrier);

[[nodiscard]] JsonStatus json_read(const JsonView& v, Span& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, TrackingHint& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, DueHint& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, Hints& out);
void json_write(JsonWriter& w, const Span& s);
void json_write(JsonWriter& w, const TrackingHint& t);
void json_write(JsonWriter& w, const DueHint& d);
void json_write(JsonWriter& w, const Hints& h);

void hints_write_json(JsonWriter& w, const Hints& h);
// The text of the notes table's hints column.
[[nodiscard]] std::string hints_to_json(const Hints& h);
[[nodiscard]] JsonResult<Hints> json_parse_hints(std::string_view text);

}  // namespace quillory
