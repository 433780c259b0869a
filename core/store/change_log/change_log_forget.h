// Forgetting a note's change-log rows, for a note that goes without leaving
// anything for sync to carry. A body: the caller's connection inside the
// caller's write transaction.
#pragma once

#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

// Deletes every change-log row of the note; none is no error.
[[nodiscard]] Status change_log_delete_note(Connection& conn, std::string_view note_id);

}  // namespace quillory
