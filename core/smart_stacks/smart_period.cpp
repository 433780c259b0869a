#include "core/smart_stacks/smart_period.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

namespace quillory {

namespace {

using namespace std::chrono;

constexpr hours kProbeDistance{36};

CoreError boundary_unresolved() {
  return CoreError::invalid_input("The local calendar boundary could not be resolved.");
}

// The first instant of local day `day` in `zone`.
std::optional<Timestamp> first_instant_of(local_days day, const TimeZone& zone) {
  const sys_seconds wall{day.time_since_epoch()};  // the wall-clock reading, read as UTC
  std::vector<seconds> offsets;
  for (sys_seconds probe : std::array{wall - kProbeDistance, wall, wall + kProbeDistance}) {
    auto offset = zone.offset_at(probe);
    if (!offset) return std::nullopt;
    if (std::ranges::find(offsets, *offset) == offsets.end()) offsets.push_back(*offset);
  }

  std::optional<sys_seconds> earliest;
  for (seconds offset : offsets) {
    const sys_seconds candidate = wall - offset;
    auto own = zone.offset_at(candidate);
    if (!own) return std::nullopt;
    if (*own == offset && (!earliest || candidate < *earliest)) earliest = candidate;
  }
  if (earliest) return time_point_cast<milliseconds>(*earliest);

  // Midnight falls into a gap: the day begins at the instant the clocks jump,
  // the first instant whose wall-clock reading is at or past midnight. Between
  // the two candidate instants the reading only grows, so halving finds it.
  const auto [low_offset, high_offset] = std::ranges::minmax(offsets);
  sys_seconds lo = wall - high_offset;  // reads before midnight
  sys_seconds hi = wall - low_offset;   // reads at or past midnight
  auto reaches = [&](sys_seconds t) -> std::optional<bool> {
    auto offset = zone.offset_at(t);
    if (!offset) return std::nullopt;
    return t + *offset >= wall;
  };
  auto at_hi = reaches(hi);
  if (!at_hi || !*at_hi) return std::nullopt;
  while (hi - lo > seconds{1}) {
    const sys_seconds mid = lo + (hi - lo) / 2;
    auto r = reaches(mid);
    if (!r) return std::nullopt;
    (*r ? hi : lo) = mid;
  }
  return time_point_cast<milliseconds>(hi);
}

Result<SmartPeriodRange> range_of_days(local_days first, local_days next) {
  if (year_month_day{next}.year() > year{9999}) return fail(CoreError::invalid_input("invalid smart stack"));
  const TimeZone zone = TimeZone::system();
  auto start = first_instant_of(first, zone);
  auto end = first_instant_of(next, zone);
  if (!start || !end) return fail(boundary_unresolved());
  return SmartPeriodRange{*start, *end};
}

}  // namespace

Result<SmartPeriodRange> smart_period_range(SmartPeriod period, const DateTime& now) {
  const local_days today = floor<days>(now.local_seconds());
  switch (period) {
    case SmartPeriod::anytime:
      return SmartPeriodRange{};
    case SmartPeriod::week: {
      const local_days monday = today - (weekday{today} - Monday);
      return range_of_days(monday, monday + days{7});
    }
    case SmartPeriod::month: {
      const year_month this_month = year_month_day{today}.year() / year_month_day{today}.month();
      const year_month next_month = this_month + months{1};
      return range_of_days(local_days{this_month / 1}, local_days{next_month / 1});
    }
  }
  return fail(CoreError::internal());
}

}  // namespace quillory
