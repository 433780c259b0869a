// The migration runner: applies the missing schema steps in one transaction.
#include "core/store/migrations.h"

#include "core/store/query.h"

namespace quillory {

Result<int> schema_version(Connection& conn) {
  QUILLORY_TRY_ASSIGN(auto v, query_row(conn, "PRAGMA user_version", {}, rows::i64_0));
  return static_cast<int>(v);
}

Status store_migrate_to(Connection& conn, int target) {
  if (target < 1 || target > kSchemaVersion) return fail(CoreError::internal());
  auto version = schema_version(conn);
  if (!version) return fail(CoreError(ErrorCode::migration));
  if (*version > kSchemaVersion) return fail(CoreError(ErrorCode::store_too_new));
  // A negative version names no step this program knows (only a damaged or
  // hand-edited header holds one): refused, the file left as it is.
  if (*version < 0) return fail(CoreError(ErrorCode::migration));
  if (*version >= target) return {};

  // One transaction for every pending step: a failure anywhere leaves the
  // database at its old version with none of the steps applied.
  if (!conn.begin_deferred()) return fail(CoreError(ErrorCode::migration));
  const auto steps = migration_steps();
  bool ok = true;
  for (int step = *version + 1; ok && step <= target; ++step) {
    ok = conn.execute_batch(steps[static_cast<std::size_t>(step - 1)]).has_value();
  }
  ok = ok && conn.execute_batch("PRAGMA user_version = " + std::to_string(target)).has_value();
  ok = ok && conn.commit().has_value();
  if (!ok) {
    (void)conn.rollback();
    return fail(CoreError(ErrorCode::migration));
  }
  return {};
}

Status store_migrate(Connection& conn) { return store_migrate_to(conn, kSchemaVersion); }

}  // namespace quillory
