// Binding, stepping and running statements.
#include "core/store/query.h"

#include <sqlite3.h>

namespace quillory {

SqlStatus bind_params(Statement& st, Params params) {
  const int expected = st.parameter_count();
  if (params.empty()) {
    if (expected != 0) return sql_fail(SqliteError::parameter_count_mismatch(0, expected));
    return {};
  }
  // Binding stops at the first value with no parameter to take it; that value
  // still counts, so too many values always show as a mismatch.
  std::int64_t given = 0;
  // Both lists share `given`, so texts would take the numbers after the values. With 2 parameters
  // and 4 values, the third raises `given` to 3 and ends the loop, and the mismatch reports 3, not
  // 4.
  auto bind_each = [&](const auto& list, auto bind_one) -> SqlStatus {
    for (const auto& v : list) {
      if (given >= expected) {
        ++given;
        break;
      }
      QUILLORY_TRY(bind_one(static_cast<int>(given + 1), v));
      ++given;
    }
    return {};
  };
  QUILLORY_TRY(bind_each(params.values(), [&](int i, const SqlValue& v) { return st.bind(i, v); }));
  if (auto b = bind_each(params.texts(), [&](int i, const std::string& t) { return st.bind_text(i, t); }); !b) {
    return b;
  }
  if (given != expected) return sql_fail(SqliteError::parameter_count_mismatch(given, expected));
  return {};
}

namespace detail {

SqlStatus step_first_row(Statement& st) {
  const int rc = st.step();
  if (rc == SQLITE_ROW) return {};
  if (rc == SQLITE_DONE) {
    // A reset can fail by itself; that failure is answered ahead of the missing row.
    const int reset = st.reset();
    if (reset != SQLITE_OK) return sql_fail(st.error(reset));
    return sql_fail(SqliteError::missing_row());
  }
  // Read the error before the reset, which can change what the connection reports.
  SqliteError err = st.error(rc);
  st.reset();
  return sql_fail(std::move(err));
}

SqlResult<bool> step_next_row(Statement& st) {
  const int rc = st.step();
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) {
    const int reset = st.reset();
    if (reset != SQLITE_OK) return sql_fail(st.error(reset));
    return false;
  }
  SqliteError err = st.error(rc);
  st.reset();
  return sql_fail(std::move(err));
}

}  // namespace detail

SqlResult<std::int64_t> execute(Statement& st, Params params) {
  QUILLORY_TRY(bind_params(st, params));
  // Rows from a RETURNING clause are stepped past, so the statement has finished and is reset
  // before the count is read.
  while (true) {
    QUILLORY_TRY_ASSIGN(auto more, detail::step_next_row(st));
    if (!more) break;
  }
  // SQLite keeps this count from the last completed INSERT, UPDATE or DELETE, so after another
  // kind of statement, such as CREATE TABLE, it is an earlier one's number.
  return static_cast<std::int64_t>(sqlite3_changes64(sqlite3_db_handle(st.handle())));
}

SqlResult<std::int64_t> execute(Connection& conn, std::string_view sql, Params params) {
  QUILLORY_TRY_ASSIGN(auto st, conn.prepare_cached(sql));
  return execute(st, params);
}

}  // namespace quillory
