/*
 * Writes a pulled version onto the note row, one statement per function. The insert fills only
 * identity, stack, times and origin, so the other pulled columns need the update after it. Both
 * updates drop the changed-row count, so an unknown id still answers success.
 */
#include "core/store/notes/note_sync_writes.h"

#include "core/json/json_enum.h"
#include "core/store/query.h"

namespace quillory {

namespace {

constexpr std::string_view kInsertSynced =
    "INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at, origin) VALUES (?1, ?2, ?3, ?4, ?4, ?5)";
// SQLite evaluates the CASE against the row's old stack_id: a note at rank 3 in stack A keeps 3
// when A is pulled and gets 0 when B is.
constexpr std::string_view kUpdate =
    "UPDATE notes SET manual_rank = CASE WHEN stack_id = ?2 THEN manual_rank ELSE 0 END, stack_id = ?2, "
    "color = ?3, pinned = ?4, sort = ?5, archived_at = ?6, deleted_at = ?7, due_at = ?8, checked_at = ?9, "
    "repeat = ?10, modified_at = coalesce(?11, modified_at), show_more = ?12 WHERE id = ?1";

}  // namespace

Status note_row_insert_synced(Connection& conn, std::string_view note_id, std::string_view stack_id,
                              Timestamp created_at, Timestamp modified_at, bool from_claude) {
  std::optional<std::string_view> origin;
  if (from_claude) origin = "claude";
  return exec(conn, kInsertSynced, {note_id, stack_id, created_at, modified_at, origin});
}

Status note_row_update_synced(Connection& conn, std::string_view note_id, const SyncedNoteColumns& c) {
  return exec(conn, kUpdate,
              {note_id, c.stack_id, c.color, c.pinned, c.sort, c.archived_at, c.deleted_at, c.due_at, c.checked_at,
               c.repeat, c.modified_at, c.show_more});
}

Status note_set_kind_source(Connection& conn, std::string_view note_id, KindSource source) {
  return exec(conn, "UPDATE notes SET kind_source = ?1 WHERE id = ?2", {enum_name(source), note_id});
}

}  // namespace quillory
