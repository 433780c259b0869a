// The rows of a file's import under way (core/store/import_pending.h): its
// pending mark, and the notes written under it. Bodies run on the caller's
// connection inside the caller's transaction; the copy functions on a bare
// connection of a database copy that no Store owns.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/time/time.h"

namespace quillory {

// A new mark for the import of the file `path_key`.
[[nodiscard]] Result<std::int64_t> import_pending_begin(Connection& conn, std::string_view path_key, Timestamp now);

// The number of notes under `mark` in the stack `stack_id`.
[[nodiscard]] Result<std::int64_t> import_pending_note_count(Connection& conn, std::int64_t mark,
                                                             std::string_view stack_id);

// Shows the notes under `mark`: its row goes.
[[nodiscard]] Status import_pending_settle(Connection& conn, std::int64_t mark);

// The marks still pending, oldest first.
[[nodiscard]] Result<std::vector<std::int64_t>> import_pending_marks(Connection& conn);

// Deletes at most `limit` notes under `mark` (their bodies, full-text rows
// and chunk rows go with them, reference checks being on) and answers their
// ids; when none is left, the mark's row goes as well and the answer is empty.
[[nodiscard]] Result<std::vector<std::string>> import_pending_drop_some(Connection& conn, std::int64_t mark,
                                                                        std::int64_t limit);

// Whether a database copy has pending imports (a copy of a schema from
// before them has none).
[[nodiscard]] Result<bool> import_pending_in_copy(sqlite3* copy);

// Every pending note and mark of a copy, with reference checks turned on in it.
[[nodiscard]] Status import_pending_drop_in_copy(sqlite3* copy);

}  // namespace quillory
