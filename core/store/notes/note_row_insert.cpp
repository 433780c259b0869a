/*
 * Writes a new note's row with one INSERT, turning enums into their stored words and times into
 * stamp text; an absent colour or due time becomes null.
 */
#include "core/store/notes/note_row_insert.h"

#include <string>

#include "core/json/json_enum.h"
#include "core/store/query.h"

namespace quillory {

namespace {

// ?6 is used twice, so created_at and touched_at start out equal. The numbers don't follow the
// column order: modified_at is ?9, after the hints at ?8.
constexpr std::string_view kInsertNote =
    "INSERT INTO notes (id, stack_id, kind, kind_source, color, pinned, sort, created_at, modified_at, "
    "touched_at, due_at, hints, origin_device, import_mark) VALUES (?1, ?2, ?3, ?4, ?5, 0, 0, ?6, ?9, ?6, ?7, ?8, ?10, "
    "?11)";

std::optional<std::string> due_text(const std::optional<Timestamp>& t) {
  if (!t) return std::nullopt;
  return time_format_stamp(*t);
}

}  // namespace

Status note_row_insert(Connection& conn, const NoteRowInsert& row) {
  std::optional<std::string_view> color;
  if (row.color) color = enum_name(*row.color);
  QUILLORY_TRY(execute(
      conn, kInsertNote,
      {row.id, row.stack_id, enum_name(row.kind), enum_name(row.kind_source), color, time_format_stamp(row.created_at),
       due_text(row.due_at), row.hints_json, time_format_stamp(row.modified_at), row.origin_device, row.import_mark}));
  return {};
}

}  // namespace quillory
