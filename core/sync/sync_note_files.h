// This device's own note files as the `sync_note` rows record them: the
// `file_ref` column of one (stack, note) row holds the OwnFile of the file
// this device last wrote for that note into that stack's folder.
//
// Single-note reads and writes for the code that changes a note outside a sync
// pass; the pass itself loads a whole stack with own_file_entry_from_row. A
// stored record that does not read (or is over kOwnFileMaxBytes) counts as no
// record, and the operations that update records leave such a row as it is.
//
// All run on the caller's connection, inside the caller's write transaction
// for the writes; none opens a transaction of its own. Failures are `busy`
// (SQLite busy or locked) or `db`.
#pragma once

#include <optional>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/sync/own_file.h"

namespace quillory {

// Stores the record's JSON text as the row's `file_ref`, or NULL when
// `record` is null. A missing row is left missing.
[[nodiscard]] Status sync_note_file_ref_set(Connection& conn, std::string_view stack_id, std::string_view note_id,
                                            const OwnFile* record);

// The row's record; none when there is no row, the column is NULL, or its
// text does not read.
[[nodiscard]] Result<std::optional<OwnFile>> sync_note_file_ref_get(Connection& conn, std::string_view stack_id,
                                                                    std::string_view note_id);

// The note is gone locally: every readable record of it, in every stack, that
// describes a plain file not yet marked `gone` is marked so (nothing else in
// the record changes), telling the next pass of that stack to take the plain
// file off the drive.
[[nodiscard]] Status sync_note_files_on_delete(Connection& conn, std::string_view note_id);

// The note's sealed entry moved to the Vault's current key: every readable
// record of it that describes a sealed file not yet marked `old_key` is
// marked so, telling the next pass that the file on the drive holds the old
// sealing. A plain file holds no sealing, so its record stays as it was.
[[nodiscard]] Status sync_note_files_on_vault(Connection& conn, std::string_view note_id);

}  // namespace quillory
