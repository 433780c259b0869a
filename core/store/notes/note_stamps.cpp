/*
 * Keeps a note's times and the stamp of its body. note_stamp_change sets the times and hands back
 * the note's stack from the same statement, while the other functions store, read or rewrite
 * body_stamp, which holds JSON text.
 */
#include "core/store/notes/note_stamps.h"

#include "core/store/clock.h"
#include "core/store/query.h"
#include "core/store/records/stamp_json.h"

namespace quillory {

namespace {

// ?1 is bound once and used twice, so both times are identical.
constexpr std::string_view kStampTouched =
    "UPDATE notes SET modified_at = ?1, touched_at = ?1 WHERE id = ?2 RETURNING stack_id";
constexpr std::string_view kStampModified = "UPDATE notes SET modified_at = ?1 WHERE id = ?2 RETURNING stack_id";

std::string_view stamping_sql(NoteStamping stamping) {
  switch (stamping) {
    case NoteStamping::modified_only: return kStampModified;
    // Leaves the switch for the return below, which also serves a value outside the enum.
    case NoteStamping::modified_and_touched: break;
  }
  return kStampTouched;
}

}  // namespace

Status note_set_body_stamp(Connection& conn, std::string_view note_id, const std::optional<Stamp>& stamp) {
  return exec(conn, "UPDATE notes SET body_stamp = ?1 WHERE id = ?2", {stamp_to_column_text(stamp), note_id});
}

// The outer optional is empty when there is no such note, the inner one when the note has no body
// stamp.
Result<std::optional<std::optional<Stamp>>> note_body_stamp(Connection& conn, std::string_view note_id) {
  return absent_if_no_row(query_row(conn, "SELECT body_stamp FROM notes WHERE id = ?1", {note_id},
                                    [](const Row& r) { return row_get_opt_stamp(r, 0); }));
}

// Rewrites only the device inside the stamp. Null or malformed stamps don't match, nor do notes
// without an upsert in change_log whose fields have the lowest bit set: 5 matches, 4 does not.
Status note_body_stamps_move_device(Connection& conn, std::string_view old_device, std::string_view new_device) {
  return exec(conn,
              "UPDATE notes SET body_stamp = json_set(body_stamp, '$.device', ?1) WHERE json_valid(body_stamp) AND "
              "json_extract(body_stamp, '$.device') = ?2 AND id IN (SELECT note_id FROM change_log WHERE op = "
              "'upsert' AND fields & 1 = 1)",
              {new_device, old_device});
}

Result<std::string> note_stamp_change(Connection& conn, std::string_view note_id, Timestamp at,
                                      NoteStamping stamping) {
  // RETURNING gives no row for an unknown id, so the update doubles as the existence check.
  return error_if_no_row(query_row(conn, stamping_sql(stamping), {time_format_stamp(at), note_id}, rows::text0),
                         CoreError::not_found());
}

}  // namespace quillory
