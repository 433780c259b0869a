#include "core/smart_stacks/smart_period.h"

#include <chrono>

namespace quillory {

namespace {

using namespace std::chrono;

CoreError boundary_unresolved() {
  return CoreError::invalid_input("The local calendar boundary could not be resolved.");
}

// The one instant at which the local wall clock reads 00:00 on `day`; none
// when a clock change skips that midnight or makes it happen twice, since the
// period's bound is then not one moment.
std::optional<Timestamp> midnight_of(local_days day, const TimeZone& zone) {
  return time_local_to_utc(local_time<milliseconds>{day.time_since_epoch()}, zone);
}

Result<SmartPeriodRange> range_of_days(local_days first, local_days next) {
  if (year_month_day{next}.year() > year{9999}) return fail(CoreError::invalid_input("invalid smart stack"));
  const TimeZone zone = TimeZone::system();
  auto start = midnight_of(first, zone);
  auto end = midnight_of(next, zone);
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
