// The rows of the change log as statements: the one writer every change-log
// row goes through, and the deletes that settle or tidy rows once sync has
// dealt with them. Each runs on the caller's connection inside the caller's
// write transaction. Failures are `busy` or `db`.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/query.h"

namespace quillory {

// Whether change_log_append writes its row.
enum class ChangeLogAppend : std::uint8_t {
  always,
  // Only when the note has no row for that stack yet (a re-push mark).
  unless_note_has_row_in_stack,
  // Only while the note and the stack exist (a row carried over by a restore).
  if_note_and_stack_exist,
};

// Appends one row. `values` are, in this order: note_id, stack_id, op,
// fields, modified_at, device_id, as the columns store them.
[[nodiscard]] Status change_log_append(Connection& conn, Params values, ChangeLogAppend when);

// Drops every row of the note.
[[nodiscard]] Status change_log_forget_note(Connection& conn, std::string_view note_id);

// On a bare connection of a database copy that no Store owns: the rows of
// every note of an import still pending (core/store/import_pending.h), which
// a kept copy never carries.
[[nodiscard]] Status change_log_drop_pending_in_copy(sqlite3* copy);

// Drops the rows with these seqs (none: no statement).
[[nodiscard]] Status change_log_delete_seqs(Connection& conn, std::span<const std::int64_t> seqs);

// Drops the note's re-push mark (its row without field bits) for the stack.
[[nodiscard]] Status change_log_drop_mark(Connection& conn, std::string_view note_id, std::string_view stack_id);

// Drops every row.
[[nodiscard]] Status change_log_clear(Connection& conn);

// The sync pass's tidy (kept statement). Drops the rows no push will send:
// those of no stack, and those of a stack that does not sync, except a row
// that moved its note out of a stack which still has sync state and the rows
// of a stack that is catching up.
[[nodiscard]] Status change_log_drop_unsynced(Connection& conn);

// The sync pass's tidy (kept statement). In stacks that do not sync, drops
// each row that a later row of the same note, stack and op covers.
[[nodiscard]] Status change_log_drop_covered(Connection& conn);

}  // namespace quillory
