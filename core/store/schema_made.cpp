// The schema of each version, made with the real migration steps.
#include "core/store/schema_made.h"

#include <sqlite3.h>

#include "core/store/migrations.h"
#include "core/store/query.h"

namespace quillory {

Result<std::vector<SchemaEntry>> schema_entries(Connection& conn) {
  // Sorting by type and name makes the list independent of the order in which the objects were
  // created, so schema_is_ours can compare two lists directly.
  return core_result(query_rows(conn, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name", {},
                                [](const Row& row) -> SqlResult<SchemaEntry> {
                                  QUILLORY_TRY_ASSIGN(auto type, row.text(0));
                                  QUILLORY_TRY_ASSIGN(auto name, row.text(1));
                                  QUILLORY_TRY_ASSIGN(auto table, row.text(2));
                                  QUILLORY_TRY_ASSIGN(auto sql, row.opt_text(3));
                                  return SchemaEntry{std::move(type), std::move(name), std::move(table),
                                                     std::move(sql)};
                                }));
}

Result<std::vector<SchemaEntry>> schema_made_at(int version) {
  if (version < 1 || version > kSchemaVersion) return fail(CoreError::internal());
  auto conn = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY);
  if (!conn) return fail(core_error_from_sqlite(std::move(conn.error())));
  // The in-memory database lasts only as long as conn, so its entries are read out before this
  // function returns.
  QUILLORY_TRY(store_migrate_to(*conn, version));
  return schema_entries(*conn);
}

Result<bool> schema_is_ours(Connection& conn) {
  QUILLORY_TRY_ASSIGN(const int version, schema_version(conn));
  // An unknown version is an answer here, not a failure: without this test schema_made_at would
  // turn it into an internal error.
  if (version < 1 || version > kSchemaVersion) return false;
  QUILLORY_TRY_ASSIGN(auto entries, schema_entries(conn));
  QUILLORY_TRY_ASSIGN(auto ours, schema_made_at(version));
  // Vector equality covers the count and each entry in turn, so one added trigger, or SQL text
  // that differs only in white space, gives false.
  return entries == ours;
}

}  // namespace quillory
