/*
 * Empties shared_tombstones, then inserts the rows one by one; with no conflict clause, two rows
 * sharing kind and key make it fail.
 */
#include "core/store/tags/shared_tombstones_restore.h"

#include "core/store/query.h"

namespace quillory {

Status shared_tombstones_replace(Connection& conn, const std::vector<std::vector<SqlValue>>& rows) {
  QUILLORY_TRY(exec(conn, "DELETE FROM shared_tombstones", {}));
  for (const auto& row : rows) {
    QUILLORY_TRY(exec(conn, "INSERT INTO shared_tombstones (kind, key, stamp) VALUES (?1, ?2, ?3)", Params(row)));
  }
  return {};
}

}  // namespace quillory
