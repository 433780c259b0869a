// Reading note rows: the note's own columns, with its Vault label and Claude
// flags, into a Note record without its body and tags. Loading notes
// (core/notes/note_load.h) joins these with bodies, tags and derived flags.
// A body: the caller's connection.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/enum_columns.h"
#include "core/store/records/note_record.h"
#include "core/store/row.h"

namespace quillory {

// One note row as read, before it is joined with its body and tags.
struct NoteRow {
  Note note;  // hints already parsed; unreadable hints are empty
  std::optional<std::string> repeat;
};

// Appends one record per row of the given ids to `rows`, in the order the
// rows come (one statement: the caller keeps the list short enough to bind).
// Each is read in place, so the caller may reserve room and keep views of
// the ids.
[[nodiscard]] Status note_rows_read(Connection& conn, std::span<const std::string> note_ids,
                                    std::vector<NoteRow>& rows);

// The stored kind and kind-source words, matched exactly; anything else fails
// the row as a type mismatch.
[[nodiscard]] inline SqlResult<Kind> kind_from_column(const Row& row, int i) { return column_kind(row, i); }
[[nodiscard]] inline SqlResult<KindSource> kind_source_from_column(const Row& row, int i) {
  return column_kind_source(row, i);
}

}  // namespace quillory
