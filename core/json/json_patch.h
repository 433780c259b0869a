// Patch<T>: the update value of a member that can be emptied: clear it, or set
// it to a value. JSON: {"op":"clear"} or {"op":"set","value":V}; also read from
// the array ["clear", null] / ["set", V].
//
// Reading (object form): keys other than "op" and "value" are skipped; a
// missing "op" fails with "missing field `op`"; "op" is read as an enum with
// the names clear and set (a string, or {"set":null}); "clear" takes a missing
// or null "value" and refuses any other ("invalid type: ..., expected unit");
// "set" needs "value" ("missing field `value`") and reads it as T.
// Array form: exactly the op (a string, else "expected variant identifier")
// and the value; fewer elements fail with "invalid length N, expected
// adjacently tagged enum Patch", more as a record's do. Any other kind:
// "invalid type: ..., expected adjacently tagged enum Patch".
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "core/json/json_read.h"
#include "core/json/json_view.h"
#include "core/json/json_writer.h"

namespace quillory {

template <class T>
struct Patch {
  std::optional<T> value;  // empty: clear

  [[nodiscard]] static Patch clear() { return Patch{}; }
  [[nodiscard]] static Patch set(T v) { return Patch{std::optional<T>(std::move(v))}; }
  [[nodiscard]] bool is_clear() const { return !value.has_value(); }
  bool operator==(const Patch&) const = default;
};

namespace json_patch_detail {
inline constexpr std::string_view kExpected = "adjacently tagged enum Patch";

// Where the op and the value of a patch stand, for both forms.
struct Parts {
  std::optional<JsonView> op;
  std::optional<JsonView> value;
  std::optional<JsonError> missing_value;  // array form: only the op was given
  std::optional<JsonError> excess;         // array form: more than two elements
};

// Finds "op" and "value" (object form; text repeats are refused) or the
// elements (array form; an empty array is refused).
[[nodiscard]] JsonResult<Parts> find_parts(const JsonView& v);
// The op: 0 clear, 1 set.
[[nodiscard]] JsonResult<std::size_t> read_op(const JsonView& op, bool array_form);
// "clear" accepts only a missing or null value.
[[nodiscard]] JsonStatus check_clear_value(const std::optional<JsonView>& value);
}  // namespace json_patch_detail

template <class T>
[[nodiscard]] JsonStatus json_read(const JsonView& v, Patch<T>& out) {
  namespace d = json_patch_detail;
  QUILLORY_TRY_ASSIGN(auto parts, d::find_parts(v));
  if (!parts.op) return json_fail(v.error_at_end(json_msg_missing_field("op")));
  QUILLORY_TRY_ASSIGN(auto op, d::read_op(*parts.op, v.is_array()));
  if (parts.missing_value) return json_fail(std::move(*parts.missing_value));
  Patch<T> result;
  if (op == 0) {
    if (auto st = d::check_clear_value(parts.value); !st) return st;
  } else {
    if (!parts.value) return json_fail(v.error_at_end(json_msg_missing_field("value")));
    T value{};
    if (auto st = json_read(*parts.value, value); !st) return st;
    result = Patch<T>::set(std::move(value));
  }
  if (parts.excess) return json_fail(std::move(*parts.excess));
  out = std::move(result);
  return {};
}

template <class T>
void json_write(JsonWriter& w, const Patch<T>& p) {
  w.begin_object();
  if (p.value) {
    w.field("op", std::string_view("set")).field("value", *p.value);
  } else {
    w.field("op", std::string_view("clear"));
  }
  w.end_object();
}

}  // namespace quillory
