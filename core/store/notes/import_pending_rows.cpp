/*
 * Tracks a file import under way by a mark, the id of its import_pending row, which the notes
 * written under it carry in import_mark. Settling removes only the mark's row; dropping removes
 * the notes in batches and the mark last. The two copy functions find and remove such leftovers in
 * a database copy, through a bare SQLite handle.
 */
#include "core/store/notes/import_pending_rows.h"

#include "core/store/query.h"
#include "core/store/snapshots/snapshot_files.h"

namespace quillory {

Result<std::int64_t> import_pending_begin(Connection& conn, std::string_view path_key, Timestamp now) {
  return core_result(query_row(conn, "INSERT INTO import_pending (path, started_at) VALUES (?1, ?2) RETURNING id",
                               {path_key, time_format_stamp(now)}, rows::i64_0));
}

Result<std::int64_t> import_pending_note_count(Connection& conn, std::int64_t mark, std::string_view stack_id) {
  return core_result(query_row(conn, "SELECT count(*) FROM notes WHERE import_mark = ?1 AND stack_id = ?2",
                               {mark, stack_id}, rows::i64_0));
}

Status import_pending_settle(Connection& conn, std::int64_t mark) {
  QUILLORY_TRY_ASSIGN(const std::int64_t gone,
                      core_result(execute(conn, "DELETE FROM import_pending WHERE id = ?1", {mark})));
  // Zero rows means the mark was already settled or dropped, so its notes may be gone. The error
  // lets the caller roll back instead of taking the import as complete.
  if (gone != 1) return fail(CoreError::internal());
  return {};
}

Result<std::vector<std::int64_t>> import_pending_marks(Connection& conn) {
  return core_result(query_rows(conn, "SELECT id FROM import_pending ORDER BY id", {}, rows::i64_0));
}

Result<std::vector<std::string>> import_pending_drop_some(Connection& conn, std::int64_t mark, std::int64_t limit) {
  // The limit sits in the inner SELECT because plain SQLite builds accept no LIMIT on DELETE
  // itself. With 5 notes and a limit of 2, successive calls answer 2, 2 and 1 ids, then none.
  QUILLORY_TRY_ASSIGN(auto ids, core_result(query_rows(conn,
                                                       "DELETE FROM notes WHERE id IN (SELECT id FROM notes WHERE "
                                                       "import_mark = ?1 LIMIT ?2) RETURNING id",
                                                       {mark, limit}, rows::text0)));
  // The caller must repeat the call until the answer is empty, as only that call removes the mark.
  // Until then import_pending_marks still lists it. The limit must not be 0, which would empty the
  // answer while notes remain.
  if (ids.empty()) QUILLORY_TRY(exec(conn, "DELETE FROM import_pending WHERE id = ?1", {mark}));
  return ids;
}

Result<bool> import_pending_in_copy(sqlite3* copy) {
  // The table is looked up first because a query on a table that does not exist is an error in
  // SQLite, not an empty result.
  QUILLORY_TRY_ASSIGN(const std::int64_t table,
                      snapshot_query_int(copy, "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                               "name = 'import_pending')"));
  if (table == 0) return false;
  QUILLORY_TRY_ASSIGN(const std::int64_t marks, snapshot_query_int(copy, "SELECT EXISTS(SELECT 1 FROM import_pending)"));
  return marks != 0;
}

Status import_pending_drop_in_copy(sqlite3* copy) {
  const int rc = sqlite3_exec(copy,
                              "PRAGMA foreign_keys = ON; PRAGMA secure_delete = ON; DELETE FROM notes WHERE "
                              "import_mark IN (SELECT id FROM import_pending); DELETE FROM import_pending;",
                              nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fail(core_error_from_sqlite(SqliteError::from_code(rc, sqlite3_errmsg(copy))));
  return {};
}

}  // namespace quillory
