/*
 * Writes change-log rows together with the note stamps that belong to them. Recording a note
 * stamps it first, which yields its current stack, then appends the row; a failure at either step
 * returns at once and leaves the rollback to the caller's transaction.
 */
#include "core/store/change_log/change_log.h"

#include <string>

#include "core/store/change_log/change_log_rows.h"
#include "core/store/query.h"

namespace quillory {

namespace {

// ?1 is the new stack, ?2 the note, ?3 the old stack. From a synced stack to one set to 'off' both
// EXISTS hold and the row stays; from 'off' to anywhere the first fails and the row moves.
constexpr std::string_view kMoveStack =
    "UPDATE change_log SET stack_id = ?1 WHERE note_id = ?2 AND stack_id = ?3 AND NOT "
    "(EXISTS (SELECT 1 FROM stacks WHERE id = change_log.stack_id AND sync <> 'off') AND "
    "EXISTS (SELECT 1 FROM stacks WHERE id = ?1 AND sync = 'off'))";

}  // namespace

std::string_view change_log_op_to_sql(ChangeOp op) { return op == ChangeOp::remove ? "delete" : "upsert"; }

Status change_log_insert(Connection& conn, std::string_view note_id, std::string_view stack_id, ChangeOp op,
                         std::uint32_t fields, std::string_view device_id, Timestamp modified_at) {
  std::string at = time_format_stamp(modified_at);
  QUILLORY_TRY(change_log_append(conn, {note_id, stack_id, change_log_op_to_sql(op), fields, at, device_id},
                                 ChangeLogAppend::always));
  // A mask of 511 includes the body bit, so a whole-note upsert sets the body stamp too; a removal
  // does not.
  if (op == ChangeOp::upsert && (fields & change_fields::body) != 0) {
    QUILLORY_TRY(note_set_body_stamp(conn, note_id, stamp_new(modified_at, device_id)));
  }
  return {};
}

Status change_log_record_note(Connection& conn, std::string_view device_id, std::string_view note_id,
                              std::uint32_t fields, Timestamp stamp, NoteStamping stamping) {
  QUILLORY_TRY_ASSIGN(const std::string stack, note_stamp_change(conn, note_id, stamp, stamping));
  return change_log_insert(conn, note_id, stack, ChangeOp::upsert, fields, device_id, stamp);
}

Result<std::int64_t> change_log_move_stack(Connection& conn, std::string_view note_id, std::string_view old_stack,
                                           std::string_view new_stack) {
  return core_result(execute(conn, kMoveStack, {new_stack, note_id, old_stack}));
}

}  // namespace quillory
