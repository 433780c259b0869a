/*
 * Turns a Stamp into JSON and back. The compact text and the reader share the field table in
 * stamp_record(), so they agree on key names; the generic value is built by hand and must be kept
 * in step with it.
 */
#include "core/store/records/stamp_json.h"

#include "core/json/json_read.h"
#include "core/json/json_record.h"

namespace quillory {

namespace {

// The order of the fields here is the order of the keys written. The table is built once, on first
// use, which C++ makes safe between threads.
const JsonRecord<Stamp>& stamp_record() {
  static const JsonRecord<Stamp> record("Stamp", {
                                                     json_field("hlc", &Stamp::hlc),
                                                     json_field("device", &Stamp::device),
                                                 });
  return record;
}

}  // namespace

JsonStatus json_read(const JsonView& v, Stamp& out) { return stamp_record().read(v, out); }

void json_write(JsonWriter& w, const Stamp& stamp) { stamp_record().write(w, stamp); }

void stamp_write_json(JsonWriter& w, const Stamp& stamp) { json_write(w, stamp); }

std::string stamp_to_column_text(const Stamp& stamp) { return json_to_string(stamp); }

std::optional<std::string> stamp_to_column_text(const std::optional<Stamp>& stamp) {
  if (!stamp) return std::nullopt;
  return stamp_to_column_text(*stamp);
}

nlohmann::json stamp_to_json_value(const Stamp& stamp) {
  nlohmann::json value = nlohmann::json::object();
  value["hlc"] = time_format_stamp(stamp.hlc);
  value["device"] = stamp.device;
  return value;
}

nlohmann::json stamp_list_to_json_value(const std::vector<Stamp>& stamps) {
  // Starting from array() makes an empty list come out as [] instead of null.
  nlohmann::json list = nlohmann::json::array();
  for (const auto& s : stamps) list.push_back(stamp_to_json_value(s));
  return list;
}

JsonResult<Stamp> json_parse_stamp(std::string_view text) { return json_parse<Stamp>(text); }

}  // namespace quillory
