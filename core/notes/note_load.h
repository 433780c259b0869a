// Loading notes: the one loader that turns note rows, with their bodies,
// tags, Vault labels and derived flags, into Note records. Every note
// operation that answers a note ends here, so callers always see the note as
// stored after the change.
//
// Loading may rewrite a body whose stored form the sanitiser would now write
// differently (body_load.h), so it runs inside a write transaction.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/records/note_record.h"

namespace quillory {

// Ids bound per row statement.
inline constexpr std::size_t kNotesLoadChunk = 250;

// The notes with the given ids, in the order asked, one record per id that
// names a note (unknown ids and repeats are left out). Empty ids: no statement.
[[nodiscard]] Result<std::vector<Note>> store_notes_load(Connection& conn, std::string_view device_id,
                                                         std::span<const std::string> note_ids);

// One note; `not_found` when the id names none.
[[nodiscard]] Result<Note> store_note_load(Connection& conn, std::string_view device_id, std::string_view note_id);

}  // namespace quillory
