// The repeat rule of a to-do with a due time: every `every` units, on a fixed
// weekday (weekly rules) or day of the month (monthly and yearly rules).
//
// The record holds whatever its types allow; the usable bounds (every 1 to 99,
// dayOfMonth 1 to 31) are checked by its users (repeat.h). Its JSON forms are in
// repeat_json.h.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>

namespace quillory {

enum class RepeatUnit : std::uint8_t { day, weekday, week, month, year };

// Monday is 0, Sunday 6.
enum class DayOfWeek : std::uint8_t { monday, tuesday, wednesday, thursday, friday, saturday, sunday };

struct Repeat {
  RepeatUnit unit = RepeatUnit::day;
  std::uint8_t every = 1;
  std::optional<DayOfWeek> weekday;
  std::optional<std::uint8_t> dayOfMonth;
  bool operator==(const Repeat&) const = default;
};

}  // namespace quillory
