// Typed reading of JSON values, and the whole-text entry points.
//
// `json_read(const JsonView&, T&)` reads one value into `out` and answers a
// JsonStatus. Built-in kinds and their refusals:
//   std::string        a string                       else "invalid type: <found>, expected a string"
//   bool               true / false                   else "... expected a boolean"
//   uint8/16/32/64_t   an integer 0..max              negative or too large: "invalid value: integer `300`,
//                                                     expected u8"; floats (3.0 too) and other kinds:
//                                                     "invalid type: floating point `3.0`, expected u8"
//   int32/64_t         an integer in range            likewise with "i32" / "i64"
//   double             any number                     "... expected f64"
//   Timestamp          an RFC 3339 string             "invalid input: not a valid timestamp: <text>"
//   unit enums         the name, or {"name":null}     "unknown variant `x`, expected one of `a`, `b`, `c`";
//                                                     {} or 2 keys: "invalid value: map, expected map with a
//                                                     single key"; other kinds: "... expected string or map"
//   std::optional<T>   null: empty; else as T         (std::optional<std::optional<T>>: null gives an
//                                                     engaged outer holding an empty inner)
//   std::vector<T>     an array, elements as T        "... expected a sequence"
//   std::map<string,T> an object, members as T        "... expected a map" (text: the last repeat wins)
//   nlohmann::json     anything                       (nesting limit only)
//   records            see json_record.h
// Any other type takes part with its own `json_read` found by argument-
// dependent lookup. `out` should hold its default on entry: readers of records
// leave members that may be missing untouched.
//
//   auto stamp = json_parse<Stamp>(text);          // JsonResult<Stamp>
//   if (!stamp) return fail(CoreError::invalid_input(stamp.error().to_string()));
//   auto args = json_parse_value(payload);         // generic value, last repeat wins
//   auto patch = json_from_value<GeneralSettingsPatch>((*args)["patch"]);
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/json/json_enum.h"
#include "core/json/json_error.h"
#include "core/json/json_view.h"
#include "core/json/value/json_value.h"
#include "core/time/time.h"

namespace quillory {

[[nodiscard]] JsonStatus json_read(const JsonView& v, std::string& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, bool& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, std::uint8_t& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, std::uint16_t& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, std::uint32_t& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, std::uint64_t& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, std::int32_t& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, std::int64_t& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, double& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, Timestamp& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, nlohmann::json& out);

// A unit enum by its names (see json_enum.h): a string, or an object of one
// key whose value is null. A value read from a buffer (a field of a tagged
// action) may also hold an empty object there: `empty_object_is_unit`.
[[nodiscard]] JsonResult<std::size_t> json_read_variant(const JsonView& v, std::span<const std::string_view> names,
                                                        bool empty_object_is_unit = false);
template <JsonEnum E>
[[nodiscard]] JsonStatus json_read(const JsonView& v, E& out) {
  QUILLORY_TRY_ASSIGN(auto index, json_read_variant(v, enum_names<E>()));
  out = static_cast<E>(index);
  return {};
}

template <class T>
[[nodiscard]] JsonStatus json_read(const JsonView& v, std::optional<T>& out);
template <class T, class A>
[[nodiscard]] JsonStatus json_read(const JsonView& v, std::vector<T, A>& out);
template <class T, class C, class A>
[[nodiscard]] JsonStatus json_read(const JsonView& v, std::map<std::string, T, C, A>& out);

template <class T>
inline constexpr bool is_std_optional_v = false;
template <class T>
inline constexpr bool is_std_optional_v<std::optional<T>> = true;

template <class T>
JsonStatus json_read(const JsonView& v, std::optional<T>& out) {
  if (v.is_null()) {
    if constexpr (is_std_optional_v<T>) {
      out.emplace();  // present, holding nothing: kept apart from a missing key
    } else {
      out.reset();
    }
    return {};
  }
  T value{};
  if (auto st = json_read(v, value); !st) return st;
  out = std::move(value);
  return {};
}

template <class T, class A>
JsonStatus json_read(const JsonView& v, std::vector<T, A>& out) {
  if (!v.is_array()) return json_fail(v.invalid_type("a sequence"));
  std::vector<T, A> items;
  items.reserve(v.size());
  auto st = v.for_each_element([&](std::size_t, const JsonView& e) -> JsonStatus {
    T item{};
    if (auto r = json_read(e, item); !r) return r;
    items.push_back(std::move(item));
    return {};
  });
  if (!st) return st;
  out = std::move(items);
  return {};
}

template <class T, class C, class A>
JsonStatus json_read(const JsonView& v, std::map<std::string, T, C, A>& out) {
  if (!v.is_object()) return json_fail(v.invalid_type("a map"));
  std::map<std::string, T, C, A> items;
  auto st = v.for_each_member([&](std::string_view key, const JsonView& e) -> JsonStatus {
    T item{};
    if (auto r = json_read(e, item); !r) return r;
    items.insert_or_assign(std::string(key), std::move(item));
    return {};
  });
  if (!st) return st;
  out = std::move(items);
  return {};
}

// Reads a whole text as T: one value, only white space after it.
template <class T>
[[nodiscard]] JsonResult<T> json_parse(std::string_view text) {
  QUILLORY_TRY_ASSIGN(auto doc, JsonDocument::parse(text));
  T out{};
  QUILLORY_TRY(json_read(doc.root(), out));
  return out;
}

// Reads T from a generic value (members visited in sorted key order).
template <class T>
[[nodiscard]] JsonResult<T> json_from_value(const nlohmann::json& value) {
  T out{};
  QUILLORY_TRY(json_read(JsonView::of(value), out));
  return out;
}

// The whole input as one generic value: objects keep the last of repeated
// keys, arrays and objects nest at most 127 levels.
// With `wide`, the integers beyond 64 bits inside the value are entered there
// (JsonView::of then tells them from floats).
[[nodiscard]] JsonResult<nlohmann::json> json_parse_value(std::string_view text, JsonWideIntegers* wide = nullptr);
[[nodiscard]] JsonResult<nlohmann::json> json_parse_value_bytes(std::span<const std::uint8_t> bytes);

// One string member into an owned text.
[[nodiscard]] inline JsonStatus json_de_string_field(const JsonView& v, std::string& out) { return json_read(v, out); }
// One timestamp member.
[[nodiscard]] inline JsonStatus timestamp_field_deserialize(const JsonView& v, Timestamp& out) {
  return json_read(v, out);
}

}  // namespace quillory
