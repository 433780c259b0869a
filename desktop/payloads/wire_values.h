// Value rules of the page wire that the JSON module leaves to its callers.
//
// - Unsigned integers: as the JSON module reads them (json_read), except that
//   an integer written with more digits than 64 bits hold is refused as out of
//   range ("invalid value: integer `18446744073709551616`, expected u64")
//   rather than as a float: the page wrote an integer, only a too large one.
//   The parsed value keeps such a number as a float, so a float that is whole
//   and lies beyond the 64-bit integers is taken for one.
// Pure functions; any thread may call them.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "core/json/json_read.h"
#include "core/json/json_record.h"
#include "core/json/json_view.h"
#include "core/json/json_writer.h"

namespace quillory {

namespace wire_detail {
// The refusal of a whole float beyond the 64-bit integers, or none when `v`
// is anything else. `bits` names the target width in the message.
[[nodiscard]] std::optional<JsonError> oversized_integer(const JsonView& v, unsigned bits);
}  // namespace wire_detail

template <std::unsigned_integral U>
  requires(!std::same_as<U, bool>)
[[nodiscard]] JsonStatus read_unsigned(const JsonView& v, U& out) {
  if (auto refusal = wire_detail::oversized_integer(v, sizeof(U) * 8)) return json_fail(std::move(*refusal));
  return json_read(v, out);
}

// Null (or a missing key, left to the caller) is absent; anything else as above.
template <std::unsigned_integral U>
[[nodiscard]] JsonStatus read_unsigned(const JsonView& v, std::optional<U>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  U value{};
  if (auto st = read_unsigned(v, value); !st) return st;
  out = value;
  return {};
}

// A record member of unsigned integer type (or an optional one) read by the rule above.
template <class T, class M>
[[nodiscard]] JsonField<T> unsigned_field(std::string_view name, M T::*member) {
  return json_field(
      name, member, [](const JsonView& v, M& m) { return read_unsigned(v, m); },
      [](JsonWriter& w, const M& m) { w.value(m); });
}

}  // namespace quillory
