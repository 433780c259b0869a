// Re-push marks: a change-log row with no field bits, which makes a note
// pending for a stack so that the next push writes its current version there
// without moving any field's stamp.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

// Adds a mark for the note in `stack_id`, dated with the note's modified_at,
// unless the note already has a change-log row for that stack. A note without
// a row is `db`. A body inside the caller's write transaction.
[[nodiscard]] Status change_log_mark_upsert(Connection& conn, std::string_view device_id, std::string_view note_id,
                                            std::string_view stack_id);

// The notes that carry a re-push mark for the stack, in id order.
[[nodiscard]] Result<std::set<std::string>> change_log_pending_note_ids(Connection& conn, std::string_view stack_id);

}  // namespace quillory
