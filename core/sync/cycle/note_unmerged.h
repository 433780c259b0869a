// Notes made from a pulled version that is merged with nothing local: a note
// that is new here (written and recorded as the note's base), and a conflict
// copy (written and recorded as a local change, so the next push sends it to
// the other PCs).
//
// Bodies inside the apply's write transaction; they open none.
#pragma once

#include <string_view>
#include <variant>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/notes/prepared_body.h"
#include "core/sync/cycle/apply_context.h"
#include "core/sync/cycle/apply_outcome.h"
#include "core/sync/note_file.h"

namespace quillory {

// A conflict copy's body: plain html already prepared, or the sealed record.
using ConflictCopyBody = std::variant<PreparedBody, SealedBody>;

// Writes `v` as a new note in its own stack and saves it as the note's base
// under `pulled_stack`. A version without a body writes nothing at all
// (`Done`); an html body over the size bound is `TooLarge`, nothing written.
// A version whose stack is not here, a tombstone, or a withdrawn body
// writes no note but still becomes the base.
[[nodiscard]] Result<ApplyOutcome> sync_note_write_unmerged(Connection& conn, const SyncApplyContext& context,
                                                            std::string_view pulled_stack, const NoteFile& v);

// Writes `copy` as a new local note of `source_note_id` (in `fallback_stack`
// when its own stack is not here), records it as a local change of every
// field (all but the body for a sealed body) and holds it when the source
// note is held.
[[nodiscard]] Status sync_conflict_copy_write(Connection& conn, const SyncApplyContext& context,
                                              std::string_view source_note_id, const NoteFile& copy,
                                              std::string_view fallback_stack, const ConflictCopyBody& body);

}  // namespace quillory
