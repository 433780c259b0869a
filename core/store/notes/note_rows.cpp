#include "core/store/notes/note_rows.h"

#include "core/store/query.h"
#include "core/store/row_queries.h"

namespace quillory {

Result<bool> store_note_exists(Connection& conn, std::string_view note_id) {
  return core_result(query_row_exists_by_text(conn, "SELECT EXISTS(SELECT 1 FROM notes WHERE id = ?1)", note_id));
}

Result<std::int64_t> note_set_kind(Connection& conn, std::string_view note_id, Kind kind, KindSource source) {
  return exec_changes(conn, "UPDATE notes SET kind = ?1, kind_source = ?2 WHERE id = ?3",
                      {enum_name(kind), enum_name(source), note_id});
}

Result<std::int64_t> note_set_color(Connection& conn, std::string_view note_id, std::optional<PaperColor> color) {
  SqlValue word;
  if (color) word = SqlValue(enum_name(*color));
  return exec_changes(conn, "UPDATE notes SET color = ?1 WHERE id = ?2", {word, note_id});
}

Status note_tags_unlink_all(Connection& conn, std::string_view note_id) {
  return exec(conn, "DELETE FROM note_tags WHERE note_id = ?1", {note_id});
}

Status note_row_delete(Connection& conn, std::string_view note_id) {
  return exec(conn, "DELETE FROM notes WHERE id = ?1", {note_id});
}

}  // namespace quillory
