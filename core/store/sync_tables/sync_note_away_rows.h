// The writes of `sync_note_away`, the names of notes whose file this PC keeps
// in a stack's folder while the note is no longer in that stack. The schema's
// triggers add the names; the sync pass drops those that no longer hold.
#pragma once

#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

// Drops the names that no longer hold: the record lost its file or its note
// is back in the stack (a kept statement of the sync pass). Inside the
// caller's write transaction; `busy` or `db`.
[[nodiscard]] Status sync_note_away_drop_stale(Connection& conn);

}  // namespace quillory
