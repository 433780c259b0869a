/*
 * Works out later dates of a Repeat rule. repeat_step does the calendar arithmetic on a bare date.
 * repeat_next_in_zone splits the due into local date and time of day, estimates how many periods
 * fit before `after`, and tries step after step until one lands later; the two functions below it
 * run that search in the system zone or at a fixed offset. Each step counts from the due date
 * itself, not from the step before, so a monthly rule from 31 January gives the end of February
 * and then 31 March.
 */
#include "core/hints/repeat.h"

#include <algorithm>

#include "core/hints/repeat_json.h"

namespace quillory {

using namespace std::chrono;

namespace {

constexpr int kMinYear = -9999;
constexpr int kMaxYear = 9999;

bool in_range(year_month_day d) {
  return static_cast<int>(d.year()) >= kMinYear && static_cast<int>(d.year()) <= kMaxYear;
}

std::optional<sys_days> checked(sys_days d) {
  if (!in_range(year_month_day{d})) return std::nullopt;
  return d;
}

// Monday 0 .. Sunday 6.
int day_of_week(sys_days d) { return static_cast<int>(weekday{d}.iso_encoding()) - 1; }

unsigned last_day(year y, month m) { return static_cast<unsigned>(year_month_day_last{y / m / last}.day()); }

// A day past the end of the month becomes its last day: 31 in April gives 30. The year is checked
// while still 64 bits wide, before it is narrowed to int.
std::optional<sys_days> month_date(std::int64_t year_value, unsigned month_value, unsigned day_value) {
  if (year_value < kMinYear || year_value > kMaxYear) return std::nullopt;
  const year y{static_cast<int>(year_value)};
  const month m{month_value};
  const unsigned d = std::min(day_value, last_day(y, m));
  return sys_days{y / m / day{d}};
}

}  // namespace

std::string repeat_to_json(const Repeat& rule) {
  JsonWriter w;
  repeat_write_json(w, rule);
  return w.take();
}

std::optional<Repeat> repeat_from_json(std::string_view text) {
  auto rule = json_parse_repeat(text);
  if (!rule) return std::nullopt;
  // With an `every` of 0, each k would multiply to 0 periods and the date would not advance.
  if (rule->every < 1 || rule->every > 99) return std::nullopt;
  if (rule->dayOfMonth && (*rule->dayOfMonth < 1 || *rule->dayOfMonth > 31)) return std::nullopt;
  return *rule;
}

Repeat repeat_anchor_to_due(Repeat rule, Timestamp due) {
  // Without a fixed day, a rule that moved from 31 January to 28 February would go on from the
  // 28th. The day is the local one: 23:30 UTC on 31 March at two hours ahead gives day 1.
  if ((rule.unit == RepeatUnit::month || rule.unit == RepeatUnit::year) && !rule.dayOfMonth) {
    const auto off = TimeZone::system().offset_at(floor<seconds>(due)).value_or(seconds{0});
    const year_month_day local{floor<days>(due + off)};
    rule.dayOfMonth = static_cast<std::uint8_t>(static_cast<unsigned>(local.day()));
  }
  return rule;
}

std::optional<sys_days> repeat_step(sys_days date, const Repeat& rule, std::uint64_t k) {
  const std::uint64_t every = rule.every;
  // Tests by division before multiplying, as the product could wrap; the check for 0 keeps the
  // division valid.
  if (k != 0 && every > UINT64_MAX / k) return std::nullopt;
  const std::uint64_t un = k * every;
  // No date step of more than ~7.3 million days stays inside the calendar.
  if (un > 100'000'000ULL) return std::nullopt;
  const auto n = static_cast<std::int64_t>(un);
  const year_month_day ymd{date};
  switch (rule.unit) {
    case RepeatUnit::day:
      return checked(date + days{n});
    case RepeatUnit::weekday: {
      sys_days d = date;
      const int dow = day_of_week(d);
      // A weekend date counts as the Friday before it, so one step from Saturday or Sunday reaches
      // Monday.
      if (dow == 5) d -= days{1};
      if (dow == 6) d -= days{2};
      // Five working days are one calendar week; only the remainder is walked. From a Friday, 7
      // steps are one week to the next Friday, then Monday and Tuesday.
      d += days{7 * (n / 5)};
      for (std::int64_t i = 0; i < n % 5; ++i) {
        do {
          d += days{1};
        } while (day_of_week(d) >= 5);
      }
      return checked(d);
    }
    case RepeatUnit::week: {
      sys_days d = date + days{7 * n};
      // Moves within the week that starts on Monday, possibly backwards: a Wednesday plus one week
      // with a Monday rule lands 5 days after the start. rule.weekday must count from Monday as 0,
      // as day_of_week does.
      if (rule.weekday) d += days{static_cast<int>(*rule.weekday) - day_of_week(d)};
      return checked(d);
    }
    case RepeatUnit::month: {
      const std::int64_t months =
          static_cast<std::int64_t>(static_cast<int>(ymd.year())) * 12 + static_cast<unsigned>(ymd.month()) - 1 + n;
      // Division in C++ rounds towards zero, but the year must round down to keep the month in
      // 1..12. A count of -1 gives year -1 and month 12.
      const std::int64_t y = months >= 0 ? months / 12 : -((-months + 11) / 12);
      const auto m = static_cast<unsigned>(months - y * 12 + 1);
      const unsigned d = rule.dayOfMonth ? *rule.dayOfMonth : static_cast<unsigned>(ymd.day());
      return month_date(y, m, d);
    }
    case RepeatUnit::year: {
      const std::int64_t y = static_cast<int>(ymd.year()) + n;
      const unsigned d = rule.dayOfMonth ? *rule.dayOfMonth : static_cast<unsigned>(ymd.day());
      return month_date(y, static_cast<unsigned>(ymd.month()), d);
    }
  }
  return std::nullopt;
}

std::optional<Timestamp> repeat_next_in_zone(Timestamp due, const Repeat& rule, Timestamp after,
                                             const TimeZone& zone) {
  const auto due_off = zone.offset_at(floor<seconds>(due));
  const auto after_off = zone.offset_at(floor<seconds>(after));
  if (!due_off || !after_off) return std::nullopt;
  const auto due_local = due + *due_off;  // wall clock, as if UTC
  const sys_days due_date = floor<days>(due_local);
  // The time of day is kept as wall-clock time, so a 9:00 due stays at 9:00 when the zone's offset
  // changes.
  const milliseconds time_of_day = due_local - due_date;
  const sys_days after_date = floor<days>(after + *after_off);

  // A rule that did not come through repeat_from_json may hold 0, which must not reach the
  // divisions below.
  const std::int64_t e = std::max<std::int64_t>(rule.every, 1);
  const std::int64_t day_diff = (after_date - due_date).count();
  const year_month_day dy{due_date};
  const year_month_day ay{after_date};
  const std::int64_t year_diff = static_cast<int>(ay.year()) - static_cast<int>(dy.year());
  const std::int64_t month_diff =
      static_cast<std::int64_t>(static_cast<unsigned>(ay.month())) - static_cast<unsigned>(dy.month());
  // Starts the search close to `after`, so old dues need few tries. Every 3 days from the 1st with
  // `after` on the 11th gives 10 / 3 = 3; step 3 is the 10th and too early, step 4 is the 13th.
  std::int64_t estimate = 0;
  switch (rule.unit) {
    case RepeatUnit::day: estimate = day_diff / e; break;
    case RepeatUnit::weekday: estimate = day_diff / 7 * 5 / e; break;
    case RepeatUnit::week: estimate = day_diff / (7 * e); break;
    case RepeatUnit::month: estimate = (12 * year_diff + month_diff) / e; break;
    case RepeatUnit::year: estimate = year_diff / e; break;
  }
  // Never below 1, even when `after` lies before the due and the estimate is negative, so the due
  // itself is not a candidate.
  const std::uint64_t k0 = estimate < 2 ? 1 : static_cast<std::uint64_t>(estimate);
  for (std::uint64_t k = k0; k < k0 + 64; ++k) {
    const auto date = repeat_step(due_date, rule, k);
    if (!date) continue;
    const local_time<milliseconds> wall{(*date + time_of_day).time_since_epoch()};
    const auto instant = time_local_to_utc(wall, zone);
    if (!instant) continue;
    if (*instant > after) return instant;
  }
  return std::nullopt;
}

std::optional<Timestamp> repeat_next_due(Timestamp due, const Repeat& rule, Timestamp after) {
  return repeat_next_in_zone(due, rule, after, TimeZone::system());
}

std::optional<DateTime> repeat_next_after(const DateTime& due, const Repeat& rule, const DateTime& after,
                                          seconds offset) {
  // Both times become instants first, so the time of day that is kept is the one at `offset`.
  const auto next = repeat_next_in_zone(time_to_utc_ms(due), rule, time_to_utc_ms(after), TimeZone::fixed(offset));
  if (!next) return std::nullopt;
  return time_from_timestamp(*next, offset);
}

}  // namespace quillory
