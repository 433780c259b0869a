/*
 * Deletes by note id and discards the count, so a note without rows still succeeds.
 */
#include "core/store/change_log/change_log_forget.h"

#include "core/store/query.h"

namespace quillory {

Status change_log_delete_note(Connection& conn, std::string_view note_id) {
  QUILLORY_TRY(core_result(execute(conn, "DELETE FROM change_log WHERE note_id = ?1", {note_id})));
  return {};
}

}  // namespace quillory
