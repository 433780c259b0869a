// Claude arguments: the user's marked selection (`MarkedSelection`, argument
// `selection` of claude_selection), an accepted edit handed back to undo it
// (`undo` of claude_suggestion_undo, an EditUndo echoed back from the accept
// answer) and the date filter of a Claude note search (`DateRange`, `dates`
// of the search_notes tool, with its `DateField`).
//
// MarkedSelection and EditUndo are sent back whole and refuse keys they do
// not have. MarkedSelection reads from an object or from an array of exactly
// its two values; a missing or null `selection` is no selection. EditUndo is
// declared in shared_records.h; a missing `undo` fails the command, and null
// is no record ("invalid type: null, expected struct EditUndo").
//
// DateRange is read from an object ({"on":"changed","from":"2024-05-01T00:00:00Z"};
// keys it does not have are skipped) or from an array of up to three values
// [on, from, to]. `on` defaults to created and refuses null; `from` and `to`
// are null or RFC 3339 date-times (converted to UTC, cut to whole
// milliseconds). Whether `from` comes before `to` is the search's business. A
// caller for which null means "no filter" checks for null before it reads.
// Pure readers; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/claude/claude_records.h"
#include "core/json/json_view.h"
#include "core/json/json_writer.h"
#include "core/time/time.h"
#include "desktop/payloads/args/command_args.h"
#include "desktop/payloads/shared_records.h"
#include "desktop/payloads/wire_enums.h"

namespace quillory {

struct DateRange {
  DateField on = DateField::created;
  std::optional<Timestamp> from;
  std::optional<Timestamp> to;

  bool operator==(const DateRange&) const = default;
};

[[nodiscard]] JsonStatus json_read(const JsonView& v, MarkedSelection& out);
[[nodiscard]] JsonStatus json_read(const JsonView& v, DateRange& out);
// {on, from, to}, absent bounds as null (for records that hold a range).
void json_write(JsonWriter& w, const DateRange& v);

// `selection` of claude_selection: a missing key or null gives none.
[[nodiscard]] ArgResult<std::optional<MarkedSelection>> ipc_arg_marked_selection(std::string_view command,
                                                                                 const InvokePayload& payload);
// `undo` of claude_suggestion_undo.
[[nodiscard]] ArgResult<EditUndo> ipc_arg_edit_undo(std::string_view command, const InvokePayload& payload);

}  // namespace quillory
