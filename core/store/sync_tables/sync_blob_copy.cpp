// Clearing `sync_blob` in a snapshot's database copy.
#include "core/store/sync_tables/sync_blob_copy.h"

namespace quillory {

namespace {

Status exec(sqlite3* db, const char* sql) {
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fail(core_error_from_sqlite(SqliteError::from_code(rc, sqlite3_errmsg(db))));
  return {};
}

}  // namespace

Status sync_blob_clear_in_copy(sqlite3* copy) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(
      copy, "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sync_blob')", -1, &stmt,
      nullptr);
  bool exists = false;
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      exists = sqlite3_column_int(stmt, 0) != 0;
      // A found row is reported as SQLITE_ROW rather than SQLITE_OK, so the code is reset to keep
      // the check below from treating it as a failure.
      rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_OK) return fail(core_error_from_sqlite(SqliteError::from_code(rc, sqlite3_errmsg(copy))));
  if (!exists) return {};
  // This must precede the delete: SQLite then overwrites deleted content with zeros, where
  // otherwise the old rows could stay readable in the copy's free space.
  QUILLORY_TRY(exec(copy, "PRAGMA secure_delete = ON"));
  return exec(copy, "DELETE FROM sync_blob");
}

}  // namespace quillory
