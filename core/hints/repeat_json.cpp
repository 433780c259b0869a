/*
 * Turns a Repeat rule into JSON and back. Reading from a view and writing text go through one
 * shared field table, so the keys and their order are set in one place. The generic value is built
 * by hand instead, and has to be kept in step with that table when a field changes.
 */
#include "core/hints/repeat_json.h"

#include <array>

#include "core/json/json_record.h"

namespace quillory {
namespace {

// Listed in the order of the RepeatUnit enumerators; a new enumerator needs its name at the same
// position.
constexpr std::array<std::string_view, 5> kUnitNames = {"day", "weekday", "week", "month", "year"};
constexpr std::array<std::string_view, 7> kDayNames = {"monday", "tuesday",  "wednesday", "thursday",
                                                       "friday", "saturday", "sunday"};

// The function-local static is built once, on the first call, and C++ makes that safe when several
// threads arrive together.
const JsonRecord<Repeat>& repeat_record() {
  static const JsonRecord<Repeat> record("Repeat", {
                                                       json_field("unit", &Repeat::unit),
                                                       json_field("every", &Repeat::every),
                                                       json_field("weekday", &Repeat::weekday),
                                                       json_field("dayOfMonth", &Repeat::dayOfMonth),
                                                   });
  return record;
}

}  // namespace

std::span<const std::string_view> json_enum_names(RepeatUnit) { return kUnitNames; }
std::span<const std::string_view> json_enum_names(DayOfWeek) { return kDayNames; }

JsonStatus json_read(const JsonView& v, Repeat& out) { return repeat_record().read(v, out); }
void json_write(JsonWriter& w, const Repeat& rule) { repeat_record().write(w, rule); }
void repeat_write_json(JsonWriter& w, const Repeat& rule) { repeat_record().write(w, rule); }

JsonResult<Repeat> json_parse_repeat(std::string_view text) { return json_parse<Repeat>(text); }

nlohmann::json repeat_to_json_value(const Repeat& rule) {
  nlohmann::json v = nlohmann::json::object();
  v["unit"] = std::string(enum_name(rule.unit));
  v["every"] = rule.every;
  // An empty option becomes an explicit null, so the object has all four keys whatever the rule
  // holds.
  v["weekday"] = rule.weekday ? nlohmann::json(std::string(enum_name(*rule.weekday))) : nlohmann::json(nullptr);
  v["dayOfMonth"] = rule.dayOfMonth ? nlohmann::json(*rule.dayOfMonth) : nlohmann::json(nullptr);
  return v;
}

JsonResult<Repeat> repeat_from_json_value(const nlohmann::json& value) { return json_from_value<Repeat>(value); }

}  // namespace quillory
