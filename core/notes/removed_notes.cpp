/*
 * Reads a capped list of removed note ids with the full total, then loads those notes inside the
 * same write transaction.
 */
#include "core/notes/removed_notes.h"

#include <algorithm>
#include <utility>

#include "core/notes/note_load.h"
#include "core/store/notes/note_removal_rows.h"

namespace quillory {

Result<RemovedNotes> notes_removed_accessor(const Store& store, bool trashed, std::uint32_t limit) {
  // A limit of 500 becomes 200, and 0 stays 0.
  const std::uint32_t capped = std::min(limit, kRemovedNotesMax);
  return store_write(store, [&](Connection& c) -> Result<RemovedNotes> {
    QUILLORY_TRY_ASSIGN(auto removed, removed_note_ids_read(c, trashed, capped));
    QUILLORY_TRY_ASSIGN(auto notes, store_notes_load(c, store.device_id(), removed.ids));
    return RemovedNotes{std::move(notes), removed.total};
  });
}

}  // namespace quillory
