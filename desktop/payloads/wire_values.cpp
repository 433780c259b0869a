#include "desktop/payloads/wire_values.h"

#include <cmath>
#include <cstdio>
#include <string>


namespace quillory {

namespace wire_detail {

std::optional<JsonError> oversized_integer(const JsonView& v, unsigned bits) {
  if (v.type() != JsonType::floating) return std::nullopt;
  const double d = v.as_double();
  // Whole numbers from -2^63 up to 2^64 - 1 were kept as integers, so a whole
  // float at or beyond these bounds was written as an integer too large for
  // 64 bits (-2^63 itself only as the rounding of a smaller one).
  constexpr double kAboveU64 = 18446744073709551616.0;
  constexpr double kBelowI64 = -9223372036854775808.0;
  if (!std::isfinite(d) || std::trunc(d) != d || (d < kAboveU64 && d > kBelowI64)) return std::nullopt;
  char digits[400];
  std::snprintf(digits, sizeof digits, "%.0f", d);  // exact: the value is a whole number
  return v.error("invalid value: integer `" + std::string(digits) + "`, expected u" + std::to_string(bits));
}

}  // namespace wire_detail

}  // namespace quillory
