// Merging notes: several active notes of one stack become one new note whose
// body is theirs joined in the order given (an empty paragraph between each
// two), which carries every tag they carry (one tag per name whatever its
// case, the first spelling met kept) and is unpinned, uncoloured and without a
// due time. The chosen notes are archived, never deleted.
//
// The merge is one write transaction: it lands whole or leaves nothing (no
// new note, no tag, no archived note).
//
// Any thread may call store_note_merge with a shared Store.
#pragma once

#include <span>
#include <string>

#include "core/errors/errors.h"
#include "core/store/records/note_record.h"
#include "core/store/store.h"

namespace quillory {

// Checks the ids (note_ids_check), refuses a single note ("Choose at least two
// notes to merge.") and runs store_notes_merge. Answers the new note.
[[nodiscard]] Result<Note> store_note_merge(const Store& store, std::span<const std::string> note_ids);

// The write transaction. Notes are checked one by one in the order given, so
// the first offending note decides the answer:
//  - `not_found` for an id that names no note;
//  - `invalid_input` "Merge uses active notes outside the Vault." for an
//    archived, trashed or sealed note;
//  - `invalid_input` "Choose notes from one stack to merge." for a note in
//    another stack than the first;
//  - `body_too_large` once the joined body would pass the body limit.
[[nodiscard]] Result<Note> store_notes_merge(const Store& store, std::span<const std::string> note_ids);

}  // namespace quillory
