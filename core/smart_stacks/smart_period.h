// The calendar period of a smart stack as a pair of instants: this local week
// (Monday 00:00 to the next Monday 00:00) or this local month, taken from the
// local date of `now` in the system's time zone each time it is asked.
//
// A boundary whose local midnight is skipped by a daylight-saving change is
// the first instant of that local day; one whose midnight happens twice is the
// earlier of the two. So a period in a zone that changes its clocks at
// midnight still covers whole local days, and no smart stack stops working for
// the weeks around a clock change. Reads the system time zone only; any thread.
#pragma once

#include <optional>

#include "core/errors/errors.h"
#include "core/settings/settings_enums.h"
#include "core/time/time.h"

namespace quillory {

struct SmartPeriodRange {
  std::optional<Timestamp> start;  // inclusive
  std::optional<Timestamp> end;    // exclusive

  bool operator==(const SmartPeriodRange&) const = default;
};

// anytime: no bounds. A period reaching past the year 9999: `invalid_input`
// "invalid smart stack". A midnight the time zone cannot place at all:
// `invalid_input` "The local calendar boundary could not be resolved."
[[nodiscard]] Result<SmartPeriodRange> smart_period_range(SmartPeriod period, const DateTime& now);

}  // namespace quillory
