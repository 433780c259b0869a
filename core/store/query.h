// query_row / query_rows / execute: the generic reads and writes through which
// every statement of the store runs, and the small adapters that turn their
// database-layer results into CoreError results.
//
// Parameters bind to ?1, ?2 ... in order; their number must equal the
// statement's parameter count (a mismatch fails before anything is stepped).
// query_row reads only the first row and reports a missing one as the
// SqliteError `no_row`, which each call site maps (absent_if_no_row,
// error_if_no_row, or left as `db` by core_result). query_rows answers the
// rows in order and stops at the first failure. A statement that was stepped
// is always reset again, so it can go back to the cache.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/row.h"
#include "core/store/sql_value.h"

namespace quillory {

// The values bound to ?1, ?2 ...: none ({}), a braced list ({id, name}) or a
// vector built beforehand. A Params only views the values: build it in the
// call that uses it, never keep one from a braced list in a variable.
// A list of texts (an id list, say) binds each as text, without first
// copying every one into a value.
class Params {
 public:
  Params() = default;
  Params(std::initializer_list<SqlValue> values) : values_(values.begin(), values.size()) {}
  Params(std::span<const SqlValue> values) : values_(values) {}
  Params(const std::vector<SqlValue>& values) : values_(values) {}
  Params(std::span<const std::string> texts) : texts_(texts) {}

  [[nodiscard]] bool empty() const { return size() == 0; }
  [[nodiscard]] std::size_t size() const { return values_.size() + texts_.size(); }
  [[nodiscard]] std::span<const SqlValue> values() const { return values_; }
  [[nodiscard]] std::span<const std::string> texts() const { return texts_; }

 private:
  std::span<const SqlValue> values_;
  std::span<const std::string> texts_;
};

// Binds `params` to the statement, checking their number first.
[[nodiscard]] SqlStatus bind_params(Statement& st, Params params);

namespace detail {
template <class F>
using MapperValue = typename std::invoke_result_t<F&, const Row&>::value_type;

// Steps once after binding; answers SQLITE_ROW or the failure (reset done).
[[nodiscard]] SqlStatus step_first_row(Statement& st);
// Steps on; answers true for a row, false when done (reset done), or the failure.
[[nodiscard]] SqlResult<bool> step_next_row(Statement& st);
}  // namespace detail

template <class F>
[[nodiscard]] auto query_row(Statement& st, Params params, F&& mapper)
    -> SqlResult<detail::MapperValue<F>> {
  QUILLORY_TRY(bind_params(st, params));
  QUILLORY_TRY(detail::step_first_row(st));
  auto value = mapper(Row(st.handle()));
  st.reset();  // later rows are never stepped
  return value;
}

template <class F>
[[nodiscard]] auto query_rows(Statement& st, Params params, F&& mapper)
    -> SqlResult<std::vector<detail::MapperValue<F>>> {
  using T = detail::MapperValue<F>;
  QUILLORY_TRY(bind_params(st, params));
  std::vector<T> items;
  const Row row(st.handle());
  while (true) {
    QUILLORY_TRY_ASSIGN(auto more, detail::step_next_row(st));
    if (!more) return items;
    auto item = mapper(row);
    if (!item) {
      st.reset();
      return sql_fail(std::move(item.error()));
    }
    items.push_back(std::move(*item));
  }
}

// Hands each row in turn to `visit` (const Row& -> SqlStatus) instead of
// collecting them, for callers that keep rows in a shape of their own; stops
// at the first failure, of the statement or of `visit`.
template <class F>
[[nodiscard]] SqlStatus query_each(Statement& st, Params params, F&& visit) {
  if (auto b = bind_params(st, params); !b) return b;
  const Row row(st.handle());
  while (true) {
    QUILLORY_TRY_ASSIGN(auto more, detail::step_next_row(st));
    if (!more) return {};
    if (auto v = visit(row); !v) {
      st.reset();
      return v;
    }
  }
}

// The same, preparing `sql` through the connection's statement cache.
template <class F>
[[nodiscard]] SqlStatus query_each(Connection& conn, std::string_view sql, Params params, F&& visit) {
  QUILLORY_TRY_ASSIGN(auto st, conn.prepare_cached(sql));
  return query_each(st, params, std::forward<F>(visit));
}
template <class F>
[[nodiscard]] auto query_row(Connection& conn, std::string_view sql, Params params, F&& mapper)
    -> SqlResult<detail::MapperValue<F>> {
  QUILLORY_TRY_ASSIGN(auto st, conn.prepare_cached(sql));
  return query_row(st, params, std::forward<F>(mapper));
}
template <class F>
[[nodiscard]] auto query_rows(Connection& conn, std::string_view sql, Params params, F&& mapper)
    -> SqlResult<std::vector<detail::MapperValue<F>>> {
  QUILLORY_TRY_ASSIGN(auto st, conn.prepare_cached(sql));
  return query_rows(st, params, std::forward<F>(mapper));
}

// Runs a statement to its end, discarding any rows; answers the number of rows
// it changed.
[[nodiscard]] SqlResult<std::int64_t> execute(Statement& st, Params params);
[[nodiscard]] SqlResult<std::int64_t> execute(Connection& conn, std::string_view sql, Params params);

// ---- adapters to CoreError ----

// Every database failure as `busy` or `db`; a missing row stays `db`.
template <class T>
[[nodiscard]] Result<T> core_result(SqlResult<T> r) {
  if (!r) return fail(core_error_from_sqlite(std::move(r.error())));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}

// Runs a statement that answers no rows, as a core result: the common "write
// this and leave with any failure" step of a transaction body.
[[nodiscard]] inline Status exec(Connection& conn, std::string_view sql, Params params) {
  QUILLORY_TRY(execute(conn, sql, params));
  return {};
}

// The same, answering how many rows the statement changed.
[[nodiscard]] inline Result<std::int64_t> exec_changes(Connection& conn, std::string_view sql, Params params) {
  return core_result(execute(conn, sql, params));
}

// A missing row becomes an absent value.
template <class T>
[[nodiscard]] Result<std::optional<T>> absent_if_no_row(SqlResult<T> r) {
  if (r) return std::optional<T>(std::move(*r));
  if (r.error().kind == SqliteError::Kind::no_row) return std::optional<T>();
  return fail(core_error_from_sqlite(std::move(r.error())));
}

// A missing row becomes `err` (for example not_found).
template <class T>
[[nodiscard]] Result<T> error_if_no_row(SqlResult<T> r, CoreError err) {
  if (r) return std::move(*r);
  if (r.error().kind == SqliteError::Kind::no_row) return fail(std::move(err));
  return fail(core_error_from_sqlite(std::move(r.error())));
}

// ---- common row mappers ----
namespace rows {
inline SqlResult<std::string> text0(const Row& r) { return r.text(0); }
inline SqlResult<std::optional<std::string>> opt_text0(const Row& r) { return r.opt_text(0); }
inline SqlResult<std::int64_t> i64_0(const Row& r) { return r.i64(0); }
inline SqlResult<std::uint32_t> u32_0(const Row& r) { return r.count_u32(0); }
inline SqlResult<bool> bool0(const Row& r) { return r.boolean(0); }
inline SqlResult<double> number0(const Row& r) { return r.number(0); }
inline SqlResult<SqlValue> value0(const Row& r) { return r.value(0); }
// Only the presence of a row matters.
inline SqlResult<std::monostate> presence(const Row&) { return std::monostate{}; }
}  // namespace rows

}  // namespace quillory
