/*
 * Reads a DateRange from JSON through a single field table. The order of that table is also the
 * order of values in the array form, so reordering it would change what callers' arrays mean.
 */
#include "desktop/payloads/args/date_range.h"

#include "core/json/json_record.h"

namespace quillory {

namespace {

// Built on the first call and reused after; with each field defaulted, {} and [] are both
// accepted.
const JsonRecord<DateRange>& date_range_record() {
  static const JsonRecord<DateRange> record("DateRange", {
                                                             json_field("on", &DateRange::on).defaulted(),
                                                             json_field("from", &DateRange::from).defaulted(),
                                                             json_field("to", &DateRange::to).defaulted(),
                                                         });
  return record;
}

}  // namespace

JsonStatus json_read(const JsonView& v, DateRange& out) { return date_range_record().read(v, out); }

}  // namespace quillory
