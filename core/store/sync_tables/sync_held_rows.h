// The writes of `sync_held`: one row per note whose pulled version waits for
// the user, or per conflict copy of such a note (`copy_of`). The sync code
// decides what to hold; these only store it.
//
// Each runs on the caller's connection inside the caller's write transaction.
// Failures are `busy` or `db`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

// Stores the held version text with the stamp column texts of the local
// plain body and of the sealing change (none for NULL), clearing any copy mark.
[[nodiscard]] Status sync_held_row_put(Connection& conn, std::string_view note_id,
                                       const std::optional<std::string>& plain_stamp,
                                       const std::optional<std::string>& sealed_stamp, std::string_view version);

// Gives `to_note` the stamps of `from_note`'s row and marks it a copy of it;
// an existing row of `to_note` keeps its version. Nothing without a row of
// `from_note`.
[[nodiscard]] Status sync_held_row_copy(Connection& conn, std::string_view from_note, std::string_view to_note);

// Drops the note's row, if any.
[[nodiscard]] Status sync_held_row_delete(Connection& conn, std::string_view note_id);

// Drops the note's row and every row that holds the same sealed text: the
// copies made from it, copies of those copies included.
[[nodiscard]] Status sync_held_rows_delete_with_copies(Connection& conn, std::string_view note_id,
                                                       std::string_view sealed);

// Drops every row.
[[nodiscard]] Status sync_held_rows_clear(Connection& conn);

// Drops the rows whose note is gone (a kept statement of the sync pass).
[[nodiscard]] Status sync_held_rows_drop_orphans(Connection& conn);

}  // namespace quillory
