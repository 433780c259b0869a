// The sync bookkeeping that follows a change of a stack's sync choice.
//
// Runs inside the caller's write transaction, on its connection.
#pragma once

#include <string_view>

#include "core/errors/errors.h"
#include "core/json/store_enums.h"
#include "core/store/connection.h"

namespace quillory {

// Forgets everything sync kept of the stack: its sync_stack, sync_note and
// sync_blob rows.
[[nodiscard]] Status sync_stack_forget(Connection& conn, std::string_view stack_id);

// Nothing when old and new are equal. Turned off: the stack's picture
// bookkeeping goes (its positions stay for a return to the same drive).
// Turned back on to the drive its sync_stack row names: the row is kept and
// asked to rejoin (unless it is already catching up), and the picture
// listing is read again. Any other change (no row, another drive, one drive
// to the other): the stack starts over as if it had never synced.
[[nodiscard]] Status sync_stack_sync_changed(Connection& conn, std::string_view stack_id, StackSync old_sync,
                                             StackSync new_sync);

}  // namespace quillory
