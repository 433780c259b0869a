/*
 * Rebuilds a sync table from saved rows: it empties the table, builds one INSERT from the column
 * list and runs it once per row.
 */
#include "core/store/sync_tables/sync_snapshot_tables.h"

#include <algorithm>
#include <string>

#include "core/store/query.h"

namespace quillory {

namespace {

std::string placeholders(std::size_t n) {
  std::string out;
  for (std::size_t i = 1; i <= n; ++i) {
    if (i > 1) out += ", ";
    out += "?" + std::to_string(i);
  }
  return out;
}

}  // namespace

std::size_t sync_table_column_count(const SyncTableColumns& t) {
  // The list "stack_id, sha256, take_off" has two commas, hence three columns.
  return static_cast<std::size_t>(std::ranges::count(t.columns, ',')) + 1;
}

Status sync_snapshot_table_replace(Connection& conn, const SyncTableColumns& t, const std::vector<SqlRow>& rows) {
  const std::string table(t.table);
  // The table name is joined into the SQL text, so just these four names pass; shared_tombstones
  // is in the snapshot list but is refused here.
  if (table != "sync_stack" && table != "sync_note" && table != "sync_blob" && table != "sync_expected") {
    return fail(CoreError::internal());
  }
  QUILLORY_TRY(exec(conn, "DELETE FROM " + table, {}));
  const std::size_t n = sync_table_column_count(t);
  const std::string head = "INSERT INTO " + table + " (" + std::string(t.columns) + ") ";
  std::string sql;
  // ?1 is both the first value and the stack being tested, so stack_id must stay first in the
  // column list.
  if (table == "sync_blob") {
    sql = head + "SELECT " + placeholders(n) + " WHERE EXISTS (SELECT 1 FROM stacks WHERE id = ?1 AND sync <> 'off')";
  } else if (table == "sync_stack") {
    sql = head + "SELECT " + placeholders(n) + " WHERE EXISTS (SELECT 1 FROM stacks WHERE id = ?1)";
  } else {
    sql = head + "VALUES (" + placeholders(n) + ")";
  }
  for (const auto& row : rows) {
    // A row of the wrong width fails its binding, which rolls everything back.
    QUILLORY_TRY(exec(conn, sql, Params(row)));
  }
  return {};
}

}  // namespace quillory
