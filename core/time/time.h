// Time values of the core: UTC instants at millisecond precision, stamp text,
// date-times with an offset, local wall-clock time and the change stamp record.
//
// Stamp text is the one text form of every stored or sent time:
// "2026-03-07T09:05:02.041Z" (four-digit year, milliseconds cut, never rounded).
// Stamp texts of years 0 to 9999 sort as text in time order, so SQL compares
// them as text. All functions here are pure or read only the system clock and
// the system time zone; every one is safe to call from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors/errors.h"

namespace quillory {

// A UTC instant cut to whole milliseconds; every stamp text and JSON timestamp holds one.
using Timestamp = std::chrono::sys_time<std::chrono::milliseconds>;

// A date-time with a UTC offset at nanosecond resolution, years -9999 to 9999.
// Whole seconds and the fraction are kept apart because nanoseconds since 1970
// in 64 bits reach only the years 1677 to 2262.
struct DateTime {
  std::chrono::sys_seconds utc{};       // the instant, whole seconds, UTC
  std::chrono::nanoseconds subsec{0};   // fraction of the second, 0 <= subsec < 1 s
  std::chrono::seconds offset{0};       // the wall clock reads utc + offset

  // The wall-clock reading at this date-time's own offset.
  [[nodiscard]] std::chrono::local_seconds local_seconds() const {
    return std::chrono::local_seconds{utc.time_since_epoch() + offset};
  }
};

// The earliest and latest instants a date-time can hold.
inline constexpr Timestamp kTimestampMin =
    std::chrono::sys_days{std::chrono::year{-9999} / 1 / 1} + std::chrono::milliseconds{0};
inline constexpr Timestamp kTimestampMax =
    std::chrono::sys_days{std::chrono::year{9999} / 12 / 31} + std::chrono::hours{23} +
    std::chrono::minutes{59} + std::chrono::seconds{59} + std::chrono::milliseconds{999};

// A change's hybrid-clock stamp: when (clock time) and which device (a ULID).
struct Stamp {
  Timestamp hlc{};
  std::string device;

  bool operator==(const Stamp&) const = default;
};

[[nodiscard]] inline Stamp stamp_new(Timestamp hlc, std::string_view device) {
  return Stamp{hlc, std::string(device)};
}

// Stamp text of an instant: "YYYY-MM-DDTHH:MM:SS.mmmZ". A year below zero is
// written with a leading "-" and four digits.
[[nodiscard]] std::string time_format_stamp(Timestamp t);
// Stamp text of a date-time's instant; the fraction is cut to milliseconds.
[[nodiscard]] std::string time_format_stamp(const DateTime& t);

// What may stand between the date and the time: "T" or "t" in the program's
// own stamp texts; any one character ("T", "t", a space ...) in a JSON
// timestamp.
enum class StampSeparator { t, any };

// Reads an RFC 3339 date-time: four-digit year, "-", month, "-", day, the
// separator, hours ":" minutes ":" seconds,
// an optional "." with one or more digits (those after the ninth are ignored),
// and a required "Z", "z" or "+HH:MM"/"-HH:MM". A second of 60 passes only on
// the last second of a month in UTC and reads as 59.999999999. The result is
// the UTC instant cut to whole milliseconds; anything else is `invalid_input`
// "not a valid timestamp: " followed by the text.
[[nodiscard]] Result<Timestamp> time_parse_stamp(std::string_view text, StampSeparator separator = StampSeparator::t);
// The same, without the refusal's text: for readers that only need to know.
[[nodiscard]] std::optional<Timestamp> time_stamp_from_text(std::string_view text,
                                                           StampSeparator separator = StampSeparator::t);

// The system's current UTC time cut to whole milliseconds.
[[nodiscard]] Timestamp time_now_ms();

// The same instant in UTC, cut to whole milliseconds (toward the past).
[[nodiscard]] Timestamp time_to_utc_ms(const DateTime& t);

// A date-time at `offset` holding exactly the instant `t`.
[[nodiscard]] DateTime time_from_timestamp(Timestamp t, std::chrono::seconds offset = {});

// The current time at the system's local offset of this instant, at full
// resolution; at offset zero when the local offset cannot be found.
[[nodiscard]] DateTime time_now_local();

// Whether `a` is not later than `b`, compared as instants whatever their offsets.
[[nodiscard]] bool time_not_after(const DateTime& a, const DateTime& b);

// A time zone as far as the conversions need it: its UTC offset at an instant.
// The system zone asks the operating system; a fixed offset always answers.
class TimeZone {
 public:
  using OffsetRule = std::function<std::optional<std::chrono::seconds>(std::chrono::sys_seconds)>;

  static TimeZone system();
  static TimeZone fixed(std::chrono::seconds offset);
  // A zone with a rule of the caller's own (for a zone that is not the system's).
  static TimeZone with_rule(OffsetRule rule);

  // The zone's offset at the instant, or none when the zone cannot tell.
  [[nodiscard]] std::optional<std::chrono::seconds> offset_at(std::chrono::sys_seconds instant) const;

 private:
  explicit TimeZone(OffsetRule rule) : rule_(std::move(rule)) {}
  OffsetRule rule_;
};

// The UTC instant (cut to whole milliseconds) at which the zone's wall clock
// reads `wall`; none when the time falls into a clock change's gap, is repeated
// by a clock change, lies outside the date range or the zone cannot tell.
[[nodiscard]] std::optional<Timestamp> time_local_to_utc(std::chrono::local_time<std::chrono::milliseconds> wall,
                                                         const TimeZone& zone);

}  // namespace quillory
