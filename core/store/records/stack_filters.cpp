/*
 * Converts a stack's filters to and from JSON along two paths. The strict path goes through a
 * shared record description and reports errors to its caller. The lenient path parses the stored
 * column into a generic object, from which the filters are read member by member or into which new
 * ones are merged.
 */
#include "core/json/value/json_value.h"
#include "core/store/records/stack_filters.h"

#include "core/json/json_read.h"
#include "core/json/json_record.h"
#include "core/text/unicode.h"

namespace quillory {

namespace {

// Built on first use and shared by reader and writer; C++ makes that first construction safe
// across threads.
const JsonRecord<StackFilters>& stack_filters_record() {
  static const JsonRecord<StackFilters> record(
      "StackFilters", {
                          json_field("filter", &StackFilters::filter),
                          json_field("sort", &StackFilters::sort),
                          json_field("tag", &StackFilters::tag).defaulted().omit_when_absent(),
                      });
  return record;
}

// The stored object, or an empty one for text that is not a JSON object.
nlohmann::json stored_object(std::string_view stored) {
  auto value = json_parse_value(stored);
  if (value && value->is_object()) return std::move(*value);
  return nlohmann::json::object();
}

}  // namespace

JsonStatus json_read(const JsonView& v, StackFilters& out) { return stack_filters_record().read(v, out); }

void json_write(JsonWriter& w, const StackFilters& filters) { stack_filters_record().write(w, filters); }

void stack_filters_write_json(JsonWriter& w, const StackFilters& filters) { json_write(w, filters); }

StackFilters stack_filters_from_text(std::string_view stored) {
  const nlohmann::json object = stored_object(stored);
  StackFilters filters;
  if (auto it = object.find("filter"); it != object.end()) {
    if (auto f = enum_from_json_value<StreamFilter>(*it)) {
      // A refused value leaves the default all in place.
      if (*f != StreamFilter::archived && *f != StreamFilter::trash) filters.filter = *f;
    }
  }
  if (auto it = object.find("sort"); it != object.end()) {
    if (auto s = enum_from_json_value<StreamSort>(*it)) filters.sort = *s;
  }
  if (auto it = object.find("tag"); it != object.end() && it->is_string()) {
    // A string that fails the name rule yields an empty optional, so the tag is simply absent.
    filters.tag = text_short_name_valid(it->get_ref<const std::string&>());
  }
  return filters;
}

std::string stack_filters_merge_text(std::string_view stored, const StackFilters& filters) {
  nlohmann::json object = stored_object(stored);
  object["filter"] = std::string(enum_name(filters.filter));
  object["sort"] = std::string(enum_name(filters.sort));
  if (filters.tag) {
    object["tag"] = *filters.tag;
  } else {
    // Without the erase, a tag from the stored text would survive after the user's filters dropped
    // it.
    object.erase("tag");
  }
  return json_write_value(object);
}

}  // namespace quillory
