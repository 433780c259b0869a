/*
 * Ties the JSON forms of the selection and the date filter to field tables, and reads the
 * `selection` and `undo` arguments through the shared argument readers. Those readers find the key
 * and then call json_read for the type, which hands the value to the table. DateRange uses one
 * table for reading and writing, so both directions agree on names and order.
 */
#include "desktop/payloads/args/claude_args.h"

#include "core/json/json_record.h"

namespace quillory {

namespace {

// Passed to the MarkedSelection table alone; date_range_record() leaves it out, so an extra key
// there is skipped.
constexpr JsonRecordOptions kRefuseUnknown{.deny_unknown = true};

const JsonRecord<MarkedSelection>& marked_selection_record() {
  // Built on the first call and shared afterwards; C++ makes this initialisation thread-safe. The
  // order of the fields is also their order in the array form.
  static const JsonRecord<MarkedSelection> record("MarkedSelection",
                                                  {
                                                      json_field("noteId", &MarkedSelection::note_id),
                                                      json_field("html", &MarkedSelection::html),
                                                  },
                                                  kRefuseUnknown);
  return record;
}

const JsonRecord<DateRange>& date_range_record() {
  // Each field is defaulted, so {} and [] both read as a plain DateRange.
  static const JsonRecord<DateRange> record("DateRange", {
                                                             json_field("on", &DateRange::on).defaulted(),
                                                             json_field("from", &DateRange::from).defaulted(),
                                                             json_field("to", &DateRange::to).defaulted(),
                                                         });
  return record;
}

}  // namespace

JsonStatus json_read(const JsonView& v, MarkedSelection& out) { return marked_selection_record().read(v, out); }
JsonStatus json_read(const JsonView& v, DateRange& out) { return date_range_record().read(v, out); }
void json_write(JsonWriter& w, const DateRange& v) { date_range_record().write(w, v); }

ArgResult<std::optional<MarkedSelection>> ipc_arg_marked_selection(std::string_view command,
                                                                   const InvokePayload& payload) {
  return read_optional_arg<MarkedSelection>(command, "selection", payload);
}

ArgResult<EditUndo> ipc_arg_edit_undo(std::string_view command, const InvokePayload& payload) {
  return read_arg<EditUndo>(command, "undo", payload);
}

}  // namespace quillory
