// Deleting the plain content rows of a note being sealed.
#include "core/store/notes/note_sealing_rows.h"

#include "core/store/query.h"

namespace quillory {

Status note_body_delete(Connection& conn, std::string_view note_id) {
  return exec(conn, "DELETE FROM bodies WHERE note_id = ?1", {note_id});
}

Status note_claude_suggestions_delete(Connection& conn, std::string_view note_id) {
  return exec(conn, "DELETE FROM claude_suggestions WHERE note_id = ?1", {note_id});
}

}  // namespace quillory
