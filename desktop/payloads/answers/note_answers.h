// The answers of the note commands that are not notes: a page of the removed
// (archived or trashed) notes, the core's RemovedNotes
// (core/store/stream/note_removal.h), and the outcome of moving notes to the
// Trash.
//
// Written like every record of this layer (data_model_records.h): one compact
// object, keys in declaration order, every key present, absent optional values
// as null.
// Plain values; the writers are pure and may run on any thread.
#pragma once

#include <cstdint>

#include "core/json/json_writer.h"
#include "core/notes/removed_notes.h"

namespace quillory {

// Notes moved to the Trash, or purged when the Trash keeps nothing.
struct TrashResult {
  std::uint32_t count = 0;
  bool purged = false;
};
using TrashOutcome = TrashResult;

// {"rows":..,"total":..}; `total` counts the whole list even when the rows
// were cut short by the caller's limit.
void json_write(JsonWriter& w, const RemovedNotes& v);
void json_write(JsonWriter& w, const TrashResult& v);

}  // namespace quillory
