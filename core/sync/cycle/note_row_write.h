// Making the store say what one version of a note says: the note's row (made
// when the note is new here), its synced columns, its kind, its tag links and,
// when a prepared body is handed in, its body with the body's stamp and the
// Claude-visible text that follows from it.
//
// It records nothing for sync (no change-log row, no base, no held row): what
// the write means for sync is the caller's to record. A body inside the
// caller's write transaction; opens none.
#pragma once

#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/notes/prepared_body.h"
#include "core/sync/cycle/local_note.h"
#include "core/sync/note_file.h"

namespace quillory {

// `row`: the note's current row as the local-note read gives it, or null when
// the note has no row here yet. `body`: the body to store, or null to leave
// the stored body alone. `device_id` is this PC's; the write itself stamps
// nothing with it.
[[nodiscard]] Status sync_note_row_write(Connection& conn, std::string_view device_id, const NoteFile& v,
                                         std::string_view target_stack, const LocalNoteRow* row,
                                         const PreparedBody* body);

}  // namespace quillory
