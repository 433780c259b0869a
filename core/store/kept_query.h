// Reads and writes through the connection's kept statements, for the
// statements of the sync pass wherever their table's owner keeps them: a quiet
// pass runs some twenty fixed statements, more than the store's statement
// cache holds, so through the cache each would be compiled again on every
// pass. The same contract as query_row, query_rows and exec (see
// core/store/query.h); only for fixed SQL texts. Call under the connection
// lock, as those.
#pragma once

#include <string_view>
#include <utility>

#include "core/store/query.h"

namespace quillory {

template <class F>
[[nodiscard]] auto kept_row(Connection& conn, std::string_view sql, Params params, F&& mapper)
    -> SqlResult<detail::MapperValue<F>> {
  auto st = conn.prepare_kept(sql);
  if (!st) return sql_fail(std::move(st.error()));
  return query_row(*st, params, std::forward<F>(mapper));
}

template <class F>
[[nodiscard]] auto kept_rows(Connection& conn, std::string_view sql, Params params, F&& mapper)
    -> SqlResult<std::vector<detail::MapperValue<F>>> {
  auto st = conn.prepare_kept(sql);
  if (!st) return sql_fail(std::move(st.error()));
  return query_rows(*st, params, std::forward<F>(mapper));
}

template <class F>
[[nodiscard]] SqlStatus kept_each(Connection& conn, std::string_view sql, Params params, F&& visit) {
  auto st = conn.prepare_kept(sql);
  if (!st) return sql_fail(std::move(st.error()));
  return query_each(*st, params, std::forward<F>(visit));
}

[[nodiscard]] inline Status kept_exec(Connection& conn, std::string_view sql, Params params) {
  auto st = conn.prepare_kept(sql);
  if (!st) return fail(core_error_from_sqlite(std::move(st.error())));
  auto changed = execute(*st, params);
  if (!changed) return fail(core_error_from_sqlite(std::move(changed.error())));
  return {};
}

}  // namespace quillory
