#include "core/store/change_log/change_log.h"

#include <string>

#include "core/store/query.h"
#include "core/store/records/stamp_json.h"

namespace quillory {

namespace {

constexpr std::string_view kInsert =
    "INSERT INTO change_log (note_id, stack_id, op, fields, modified_at, device_id) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr std::string_view kStampTouched =
    "UPDATE notes SET modified_at = ?1, touched_at = ?1 WHERE id = ?2 RETURNING stack_id";
constexpr std::string_view kStampModified = "UPDATE notes SET modified_at = ?1 WHERE id = ?2 RETURNING stack_id";
constexpr std::string_view kMoveStack =
    "UPDATE change_log SET stack_id = ?1 WHERE note_id = ?2 AND stack_id = ?3 AND NOT "
    "(EXISTS (SELECT 1 FROM stacks WHERE id = change_log.stack_id AND sync <> 'off') AND "
    "EXISTS (SELECT 1 FROM stacks WHERE id = ?1 AND sync = 'off'))";

std::string_view stamping_sql(NoteStamping stamping) {
  switch (stamping) {
    case NoteStamping::modified_only: return kStampModified;
    case NoteStamping::modified_and_touched: break;
  }
  return kStampTouched;
}

}  // namespace

std::string_view change_op_word(ChangeOp op) { return op == ChangeOp::remove ? "delete" : "upsert"; }

Status note_set_body_stamp(Connection& conn, std::string_view note_id, const std::optional<Stamp>& stamp) {
  return exec(conn, "UPDATE notes SET body_stamp = ?1 WHERE id = ?2", {stamp_to_column_text(stamp), note_id});
}

Status change_log_insert(Connection& conn, std::string_view note_id, std::string_view stack_id, ChangeOp op,
                         std::uint32_t fields, std::string_view device_id, Timestamp modified_at) {
  std::string at = time_format_stamp(modified_at);
  QUILLORY_TRY(execute(conn, kInsert, {note_id, stack_id, change_op_word(op), fields, at, device_id}));
  if (op == ChangeOp::upsert && (fields & change_fields::body) != 0) {
    QUILLORY_TRY(note_set_body_stamp(conn, note_id, stamp_new(modified_at, device_id)));
  }
  return {};
}

Status change_log_record_note(Connection& conn, std::string_view device_id, std::string_view note_id,
                              std::uint32_t fields, Timestamp stamp, NoteStamping stamping) {
  QUILLORY_TRY_ASSIGN(auto stack, error_if_no_row(query_row(conn, stamping_sql(stamping),
                                                            {time_format_stamp(stamp), note_id}, rows::text0),
                                                  CoreError::not_found()));
  return change_log_insert(conn, note_id, stack, ChangeOp::upsert, fields, device_id, stamp);
}

Result<std::int64_t> change_log_move_stack(Connection& conn, std::string_view note_id, std::string_view old_stack,
                                           std::string_view new_stack) {
  return core_result(execute(conn, kMoveStack, {new_stack, note_id, old_stack}));
}

}  // namespace quillory
