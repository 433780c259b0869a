/*
 * Small statements on one note, found by its id. The reads answer a yes or no, or the kind source;
 * of the writes, note_set_kind and note_set_color report how many rows changed, and the others
 * return only a status, so a caller that must know whether the note was there needs one of those
 * two or store_note_exists.
 */
#include "core/store/notes/note_rows.h"

#include "core/store/enum_columns.h"
#include "core/store/query.h"
#include "core/store/row_queries.h"

namespace quillory {

Result<bool> store_note_exists(Connection& conn, std::string_view note_id) {
  // SELECT EXISTS yields one row even for an unknown id, so a missing note is a plain false and
  // not an absent row.
  return core_result(query_row_exists_by_text(conn, "SELECT EXISTS(SELECT 1 FROM notes WHERE id = ?1)", note_id));
}

Result<KindSource> note_kind_source(Connection& conn, std::string_view note_id) {
  // Only a missing row becomes not_found; a stored word that can't be read stays an error of its
  // own.
  return error_if_no_row(query_row(conn, "SELECT kind_source FROM notes WHERE id = ?1", {note_id},
                                   [](const Row& r) { return column_kind_source(r, 0); }),
                         CoreError::not_found());
}

Result<bool> note_is_sealed(Connection& conn, std::string_view note_id) {
  return core_result(
      query_row_exists_by_text(conn, "SELECT EXISTS(SELECT 1 FROM vault_entries WHERE note_id = ?1)", note_id));
}

Result<std::int64_t> note_set_kind(Connection& conn, std::string_view note_id, Kind kind, KindSource source) {
  return exec_changes(conn, "UPDATE notes SET kind = ?1, kind_source = ?2 WHERE id = ?3",
                      {enum_name(kind), enum_name(source), note_id});
}

// Leaves kind_source out, so a kind not chosen by detection keeps its source;
// note_set_detected_kind overwrites it.
Status note_set_kind_and_hints(Connection& conn, std::string_view note_id, Kind kind, std::string_view hints_json) {
  return exec(conn, "UPDATE notes SET kind = ?1, hints = ?2 WHERE id = ?3", {enum_name(kind), hints_json, note_id});
}

Status note_set_detected_kind(Connection& conn, std::string_view note_id, Kind kind, std::string_view hints_json) {
  QUILLORY_TRY(execute(conn, "UPDATE notes SET kind = ?1, kind_source = ?2, hints = ?3 WHERE id = ?4",
                       {enum_name(kind), enum_name(KindSource::detected), hints_json, note_id}));
  return {};
}

Status note_set_hints(Connection& conn, std::string_view note_id, std::string_view hints_json) {
  return exec(conn, "UPDATE notes SET hints = ?1 WHERE id = ?2", {hints_json, note_id});
}

Result<std::int64_t> note_set_color(Connection& conn, std::string_view note_id, std::optional<PaperColor> color) {
  // Stays null without a colour, and binding null clears the column.
  SqlValue word;
  if (color) word = SqlValue(enum_name(*color));
  return exec_changes(conn, "UPDATE notes SET color = ?1 WHERE id = ?2", {word, note_id});
}

Status note_row_delete(Connection& conn, std::string_view note_id) {
  return exec(conn, "DELETE FROM notes WHERE id = ?1", {note_id});
}

}  // namespace quillory
