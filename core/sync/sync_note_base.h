// A note's base: the version of the note this PC last synced, kept in
// `sync_note.base` as note file JSON so the next pass can tell which side
// changed what. One base serves all of a note's stacks: every save rewrites
// it in each stack's row of the note. The stored base never carries body
// content: an html body is cut to its stamp, a sealed one kept only as
// withdrawn, so a base can never leak or resurrect text.
//
// A base that does not read (a marker left by the clean-up of long-purged
// notes, text that is not a note file, another note's file) counts as no base.
//
// All run on the caller's connection inside the caller's transaction and open
// none of their own. Failures are `busy` or `db`; a base that cannot be
// written as UTF-8 text is `internal`, with nothing written.
#pragma once

#include <optional>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/sync/note_file.h"

namespace quillory {

// Stores `version`, reduced, as the base of note `version.id` in every stack
// that has a row for it, and creates the row for `stack_id` when missing
// (with no file record).
[[nodiscard]] Status sync_note_base_save(Connection& conn, std::string_view stack_id, const NoteFile& version);

// The note's base from any of its stacks' rows; none when there is no row or
// the stored text does not read as a note file of that very note.
[[nodiscard]] Result<std::optional<NoteFile>> sync_note_base_read(Connection& conn, std::string_view note_id);

// Whether the (stack, note) row exists.
[[nodiscard]] Result<bool> sync_note_exists(Connection& conn, std::string_view stack_id, std::string_view note_id);

// Whether the (stack, note) row holds the clean-up's marker of a purged note
// whose last base had a sealed or withdrawn body.
[[nodiscard]] Result<bool> sync_note_base_is_sealed_marker(Connection& conn, std::string_view stack_id,
                                                           std::string_view note_id);

}  // namespace quillory
