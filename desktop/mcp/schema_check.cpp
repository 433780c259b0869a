/*
 * Walks a JSON value and a schema side by side. schema_mismatch starts find_misfit at the root
 * with an empty place; it judges the value, then calls itself for members and elements with a
 * longer place, and the first misfit comes back up as a finished sentence. schema_whole_numbers
 * takes the same route through properties, additionalProperties and items but edits the value in
 * place, so it runs second, on a value that already fits.
 */
#include "desktop/mcp/schema_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/json/json_timestamp.h"

namespace quillory::desktop {

namespace {

using nlohmann::json;

// A number with a fraction or exponent whose value is whole (10.0, 1e1).
bool whole_float(const json& value) {
  if (!value.is_number_float()) return false;
  const double d = value.get<double>();
  // Infinity equals its own trunc, so isfinite has to rule it out.
  return std::isfinite(d) && std::trunc(d) == d;
}

bool has_type(const json& value, std::string_view type) {
  if (type == "object") return value.is_object();
  if (type == "array") return value.is_array();
  if (type == "string") return value.is_string();
  if (type == "boolean") return value.is_boolean();
  if (type == "null") return value.is_null();
  if (type == "integer") return value.is_number_integer() || whole_float(value);
  if (type == "number") return value.is_number();
  return false;
}

// "a string", "a string or null", "one of \"a\", \"b\" or null": the
// choices as a phrase.
std::string either(const std::vector<std::string>& choices) {
  std::string out;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // Three choices a, b, c give "a, b or c"; a single choice stands alone and an empty list gives
    // an empty phrase.
    if (i > 0) out += i + 1 == choices.size() ? " or " : ", ";
    out += choices[i];
  }
  return out;
}

std::string type_word(const std::string& type) {
  if (type == "object") return "an object";
  if (type == "array") return "an array";
  if (type == "string") return "a string";
  if (type == "boolean") return "true or false";
  if (type == "integer") return "a whole number";
  if (type == "number") return "a number";
  return type;  // null
}

std::string at(const std::string& place, const std::string& rest) {
  return (place.empty() ? std::string("The arguments ") : "The argument \"" + place + "\" ") + rest + ".";
}

// Checks run from type to enum, format, bounds and then contents, and the first that fails ends
// the walk. The later ones skip a value of a kind they don't judge, because the type check has
// already refused it if the schema doesn't allow it.
std::optional<std::string> find_misfit(const json& schema, const json& value, const std::string& place) {
  if (const auto t = schema.find("type"); t != schema.end()) {
    const json types = t->is_string() ? json::array({*t}) : *t;
    const bool fits = std::any_of(types.begin(), types.end(), [&](const json& one) {
      return has_type(value, one.get_ref<const std::string&>());
    });
    if (!fits) {
      std::vector<std::string> words;
      for (const auto& one : types) words.push_back(type_word(one.get<std::string>()));
      return at(place, "must be " + either(words));
    }
  }
  if (const auto e = schema.find("enum"); e != schema.end()) {
    if (std::find(e->begin(), e->end(), value) == e->end()) {
      std::vector<std::string> names;
      for (const auto& one : *e) names.push_back(one.dump());
      return at(place, "must be one of " + either(names));
    }
  }
  // A null passes here; whether null is allowed at all is for the type check above.
  if (const auto f = schema.find("format"); f != schema.end() && *f == "date-time" && value.is_string()) {
    if (!json_timestamp_parse(value.get_ref<const std::string&>())) {
      return at(place, "must be an RFC 3339 date-time with an offset, such as \"2025-01-31T09:00:00Z\"");
    }
  }
  // A value such as 4.294967296e9 is stored as a double and never reaches the integer branch
  // below, so its bounds are judged here: against a maximum of 4294967295 it is refused.
  if (whole_float(value)) {
    // The schemas' bounds are integers well inside a double's exact range.
    const double d = value.get<double>();
    if (const auto lo = schema.find("minimum"); lo != schema.end() && d < lo->get<double>()) {
      return at(place, "must be at least " + lo->dump());
    }
    if (const auto hi = schema.find("maximum"); hi != schema.end() && d > hi->get<double>()) {
      return at(place, "must be at most " + hi->dump());
    }
  }
  if (value.is_number_integer()) {
    // Both sides as signed 64-bit: the schemas' bounds lie well inside it,
    // and a value past it is past every bound.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      // Read as signed, 18446744073709551615 would turn into -1 and slip under the maximum. The
      // minimum needs no look, as the value is far above it.
      if (schema.contains("maximum")) return at(place, "must be at most " + schema["maximum"].dump());
    } else {
      const auto n = value.get<std::int64_t>();
      if (const auto lo = schema.find("minimum"); lo != schema.end() && n < lo->get<std::int64_t>()) {
        return at(place, "must be at least " + lo->dump());
      }
      if (const auto hi = schema.find("maximum"); hi != schema.end() && n > hi->get<std::int64_t>()) {
        return at(place, "must be at most " + hi->dump());
      }
    }
  }
  if (value.is_object()) {
    if (const auto r = schema.find("required"); r != schema.end()) {
      for (const auto& name : *r) {
        // Presence is enough: a member that is there with null counts, and its own type decides
        // below.
        if (!value.contains(name.get_ref<const std::string&>())) {
          const auto& missing = name.get_ref<const std::string&>();
          return at(place.empty() ? missing : place + "." + missing, "is missing");
        }
      }
    }
    const auto props = schema.find("properties");
    const auto extra = schema.find("additionalProperties");
    for (const auto& [key, member] : value.items()) {
      const std::string inner = place.empty() ? key : place + "." + key;
      if (props != schema.end() && props->contains(key)) {
        if (auto why = find_misfit((*props)[key], member, inner)) return why;
      } else if (extra != schema.end() && extra->is_object()) {
        if (auto why = find_misfit(*extra, member, inner)) return why;
      }
    }
  }
  if (value.is_array()) {
    if (const auto items = schema.find("items"); items != schema.end()) {
      for (std::size_t i = 0; i < value.size(); ++i) {
        // For ["a",7] under tags the place of the misfit becomes tags[1], counted from zero.
        if (auto why = find_misfit(*items, value[i], place + "[" + std::to_string(i) + "]")) return why;
      }
    }
  }
  return std::nullopt;
}

// A type list counts when integer is among its names, so an integer that may also be null is
// rewritten too; a schema without a type asks for nothing.
bool asks_integer(const json& schema) {
  const auto t = schema.find("type");
  if (t == schema.end()) return false;
  if (t->is_string()) return *t == "integer";
  return std::find(t->begin(), t->end(), json("integer")) != t->end();
}

}  // namespace

std::optional<std::string> schema_mismatch(const json& schema, const json& value) {
  return find_misfit(schema, value, "");
}

void schema_whole_numbers(const json& schema, json& value) {
  if (whole_float(value) && asks_integer(schema)) {
    // 2^63 and 2^64 are exact doubles: the comparisons hold at the edges.
    const double d = value.get<double>();
    // The range is tested before the cast because converting a double that doesn't fit is
    // undefined behaviour. -0.0 counts as >= 0 and becomes 0; 18446744073709551616.0 matches
    // neither branch and stays a double.
    if (d >= 0 && d < 18446744073709551616.0) {
      value = static_cast<std::uint64_t>(d);
    } else if (d < 0 && d >= -9223372036854775808.0) {
      value = static_cast<std::int64_t>(d);
    }
    return;
  }
  if (value.is_object()) {
    const auto props = schema.find("properties");
    const auto extra = schema.find("additionalProperties");
    // Members are changed through references, so the edit lands in the caller's value. Those
    // without a schema are left as they came.
    for (auto& [key, member] : value.items()) {
      if (props != schema.end() && props->contains(key)) {
        schema_whole_numbers((*props)[key], member);
      } else if (extra != schema.end() && extra->is_object()) {
        schema_whole_numbers(*extra, member);
      }
    }
  } else if (value.is_array()) {
    if (const auto items = schema.find("items"); items != schema.end()) {
      for (auto& item : value) schema_whole_numbers(*items, item);
    }
  }
}

}  // namespace quillory::desktop
