/*
 * Writes and finds re-push marks, which are ordinary change-log rows told apart only by a zero
 * field mask. The writer's literal 0 and the `fields = 0` in the query must stay in step, or marks
 * would be written and never found.
 */
#include "core/sync/cycle/change_log_marks.h"

#include <string>

#include "core/store/change_log/change_log.h"
#include "core/store/change_log/change_log_rows.h"
#include "core/store/query.h"

namespace quillory {

namespace {

constexpr std::string_view kModifiedAt = "SELECT modified_at FROM notes WHERE id = ?1";
constexpr std::string_view kMarked = "SELECT DISTINCT note_id FROM change_log WHERE stack_id = ?1 AND fields = 0";

}  // namespace

Status change_log_mark_upsert(Connection& conn, std::string_view device_id, std::string_view note_id,
                              std::string_view stack_id) {
  // A missing note stays `db`: a mark for nothing would make the push write a note that is not there.
  QUILLORY_TRY_ASSIGN(auto modified, query_row(conn, kModifiedAt, {note_id}, [](const Row& r) { return r.stamp(0); }));
  // Any row the note already has in the stack suppresses the mark, so such a note is not among the
  // ids returned below unless that row is itself a mark.
  return change_log_append(conn, {note_id, stack_id, change_log_op_to_sql(ChangeOp::upsert), 0, modified, device_id},
                           ChangeLogAppend::unless_note_has_row_in_stack);
}

Result<std::set<std::string>> change_log_pending_note_ids(Connection& conn, std::string_view stack_id) {
  QUILLORY_TRY_ASSIGN(auto ids, query_rows(conn, kMarked, {stack_id}, rows::text0));
  return std::set<std::string>(std::make_move_iterator(ids.begin()), std::make_move_iterator(ids.end()));
}

}  // namespace quillory
