// DateRange: the date filter of a Claude note search (`dates` of the
// search_notes tool), with its `DateField`.
//
// Read from an object ({"on":"changed","from":"2024-05-01T00:00:00Z"}; keys it
// does not have are skipped) or from an array of up to three values [on, from,
// to]. `on` defaults to created and refuses null; `from` and `to` are null or
// RFC 3339 date-times (converted to UTC, cut to whole milliseconds). Whether
// `from` comes before `to` is the search's business. A caller for which null
// means "no filter" checks for null before it reads. Pure reader; any thread.
#pragma once

#include <optional>

#include "core/json/json_view.h"
#include "core/time/time.h"
#include "desktop/payloads/wire_enums.h"

namespace quillory {

struct DateRange {
  DateField on = DateField::created;
  std::optional<Timestamp> from;
  std::optional<Timestamp> to;

  bool operator==(const DateRange&) const = default;
};

[[nodiscard]] JsonStatus json_read(const JsonView& v, DateRange& out);

}  // namespace quillory
