// The calendar period of a smart stack as a pair of instants: this local week
// (Monday 00:00 to the next Monday 00:00) or this local month, taken from the
// local date of `now` in the system's time zone each time it is asked.
//
// Each bound is the one instant at which the local clock reads 00:00 on its
// day. Where a clock change skips that midnight or makes it happen twice,
// the bound is not one instant and the period fails: in a zone that changes
// its clocks at midnight, a week or month smart stack cannot be shown while
// either end of its period falls on such a midnight. Reads the system time
// zone only; any thread.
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
