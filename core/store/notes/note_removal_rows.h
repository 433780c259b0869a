// The note rows of removals: setting or clearing archived_at or deleted_at on
// many notes, deleting note rows, and the ids of the removed notes. The rules around them (stamps,
// change-log rows and tombstones) are core/store/stream/note_removal.h.
//
// Bodies: the caller's connection inside the caller's write transaction. Id
// lists are bound one "?" per id, at most 250 ids per statement. Deleting a
// note drops its body, tag links, picture links and Vault entry by the
// schema's cascades.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/notes/note_rows.h"
#include "core/time/time.h"

namespace quillory {

// The column a removal sets or clears.
enum class RemovalColumn : std::uint8_t { archived_at, deleted_at };

// Sets `column` to `value` (none clears it) and modified_at to `modified_at`
// on every listed note; the notes changed. An id listed twice in one slice of
// 250 answers once; the caller passes each id once.
[[nodiscard]] Result<std::vector<NoteInStack>> note_rows_set_removed(Connection& conn,
                                                                     std::span<const std::string> note_ids,
                                                                     RemovalColumn column,
                                                                     std::optional<Timestamp> value,
                                                                     Timestamp modified_at);

// Deletes the listed notes; the notes deleted.
[[nodiscard]] Result<std::vector<NoteInStack>> note_rows_delete(Connection& conn,
                                                                std::span<const std::string> note_ids);

// Deletes the trashed notes, only those trashed before `trashed_before` when
// it is given; the notes deleted.
[[nodiscard]] Result<std::vector<NoteInStack>> note_rows_delete_trashed(Connection& conn,
                                                                        std::optional<Timestamp> trashed_before);

// The ids of the trashed notes (newest deleted_at first) or of the archived
// ones not in the Trash (newest archived_at first), ties by the higher id, at
// most `limit`; with the number of all of them.
struct RemovedNoteIds {
  std::vector<std::string> ids;
  std::uint32_t total = 0;
};
[[nodiscard]] Result<RemovedNoteIds> removed_note_ids_read(Connection& conn, bool trashed, std::uint32_t limit);

}  // namespace quillory
