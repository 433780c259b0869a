// The listing of archived or trashed notes, as the Archive and the Trash show
// them. Any thread may call it with a shared Store.
#pragma once

#include <cstdint>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/records/note_record.h"
#include "core/store/store.h"

namespace quillory {

// Notes a removed-list call answers at most.
inline constexpr std::uint32_t kRemovedNotesMax = 200;

struct RemovedNotes {
  std::vector<Note> notes;  // newest removal first, ties by the higher id
  std::uint32_t total = 0;  // every note of the list, whatever the limit
};

// The trashed notes (by deleted_at) or the archived ones not in the Trash (by
// archived_at), at most min(limit, 200). A write transaction of its own:
// loading a note may rewrite its body.
[[nodiscard]] Result<RemovedNotes> notes_removed_accessor(const Store& store, bool trashed, std::uint32_t limit);

}  // namespace quillory
