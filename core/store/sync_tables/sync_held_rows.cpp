/*
 * Stores held versions keyed by note id, with upserts that can switch a row between an original
 * and a copy. Putting a version clears copy_of, while copying sets it and carries over the plain
 * and sealed stamps. The shared sealed text is what later lets one delete remove an original
 * together with its copies.
 */
#include "core/store/sync_tables/sync_held_rows.h"

#include "core/store/kept_query.h"
#include "core/store/query.h"

namespace quillory {

namespace {

constexpr std::string_view kPut =
    "INSERT INTO sync_held (note_id, plain, sealed, version) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT(note_id) DO UPDATE SET plain = excluded.plain, sealed = excluded.sealed, "
    "version = excluded.version, copy_of = NULL";
constexpr std::string_view kCopy =
    "INSERT INTO sync_held (note_id, plain, sealed, copy_of) SELECT ?2, plain, sealed, ?1 FROM sync_held "
    "WHERE note_id = ?1 ON CONFLICT(note_id) DO UPDATE SET plain = excluded.plain, sealed = excluded.sealed, "
    "copy_of = excluded.copy_of";

}  // namespace

Status sync_held_row_put(Connection& conn, std::string_view note_id, const std::optional<std::string>& plain_stamp,
                         const std::optional<std::string>& sealed_stamp, std::string_view version) {
  return exec(conn, kPut, {note_id, plain_stamp, sealed_stamp, version});
}

Status sync_held_row_copy(Connection& conn, std::string_view from_note, std::string_view to_note) {
  return exec(conn, kCopy, {from_note, to_note});
}

Status sync_held_row_delete(Connection& conn, std::string_view note_id) {
  return exec(conn, "DELETE FROM sync_held WHERE note_id = ?1", {note_id});
}

// copy_of names only the direct source: after A is copied to B and B to C, C points to B, so the
// match is on the sealed text that all three share.
Status sync_held_rows_delete_with_copies(Connection& conn, std::string_view note_id, std::string_view sealed) {
  return exec(conn, "DELETE FROM sync_held WHERE note_id = ?1 OR sealed = ?2", {note_id, sealed});
}

Status sync_held_rows_clear(Connection& conn) { return exec(conn, "DELETE FROM sync_held", {}); }

Status sync_held_rows_drop_orphans(Connection& conn) {
  return kept_exec(conn, "DELETE FROM sync_held WHERE note_id NOT IN (SELECT id FROM notes)", {});
}

}  // namespace quillory
