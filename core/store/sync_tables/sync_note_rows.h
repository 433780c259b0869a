// The writes of `sync_note`: one row per (stack, note) this PC has synced,
// holding the note's base (the version last synced, as note file JSON, and the
// hash of that text) and this PC's own file record (`file_ref`, JSON text).
// The sync code decides the texts; these only store them.
//
// Each runs on the caller's connection inside the caller's write transaction.
// Failures are `busy` or `db`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/time/time.h"

namespace quillory {

// Stores the base text and its hash in every row of the note, and creates the
// row for `stack_id` with them when missing (with no file record).
[[nodiscard]] Status sync_note_base_put(Connection& conn, std::string_view stack_id, std::string_view note_id,
                                        std::string_view base, std::string_view hash);

// Stores the file record text of the (stack, note) row, or NULL for none. A
// missing row is left missing.
[[nodiscard]] Status sync_note_file_ref_put(Connection& conn, std::string_view stack_id, std::string_view note_id,
                                            const std::optional<std::string>& file_ref);

// Clears the file records of every row of the stack.
[[nodiscard]] Status sync_note_file_refs_clear(Connection& conn, std::string_view stack_id);

// Clears the file records of every row.
[[nodiscard]] Status sync_note_file_refs_clear_all(Connection& conn);

// Drops every row of the stack.
[[nodiscard]] Status sync_note_rows_forget_stack(Connection& conn, std::string_view stack_id);

// Drops the rows of stacks that are gone (a kept statement of the sync pass).
[[nodiscard]] Status sync_note_rows_drop_gone_stacks(Connection& conn);

// Shrinks the bases of the stack's long-purged notes: a row without a file
// record whose note is gone and whose base is a tombstone stamped at or before
// `cutoff` keeps only a marker, `sealed` when the base had a sealed or
// withdrawn body, else the empty text, and no hash (a kept statement of the
// sync pass).
[[nodiscard]] Status sync_note_bases_shrink_old(Connection& conn, std::string_view stack_id, Timestamp cutoff);

}  // namespace quillory
