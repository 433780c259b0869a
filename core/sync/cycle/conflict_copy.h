// The conflict copy of a note: a note of its own that keeps a body which lost
// a collision, points back at the note and carries the tag "conflict". Its id
// depends only on the note id and the body's stamp, so every PC that makes the
// copy of the same losing body makes the same note. Pure; any thread.
#pragma once

#include <string>
#include <vector>

#include "core/sync/note_file.h"

namespace quillory {

// A copy of `version` with `body`, a derived id, conflictOf = `version.id`,
// the "conflict" tag, no held stamps and no deletion. Never fails.
[[nodiscard]] NoteFile make_conflict_copy(const NoteFile& version, Stamped<SyncBody> body);

// Whether some tag, trimmed, reads "conflict" (ASCII letters in either case).
[[nodiscard]] bool tags_have_conflict(const std::vector<std::string>& tags);

// Appends the tag "conflict" unless the list has it already.
void tags_add_conflict(std::vector<std::string>& tags);

}  // namespace quillory
