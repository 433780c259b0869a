// Named single-row reads: query_row with a fixed row mapper, for the shapes
// that many call sites share (one text, one flag, one count ...). Each takes
// the connection and the SQL (prepared through the statement cache) and
// answers the database-layer result, so the call site still decides what a
// missing row means (absent_if_no_row, error_if_no_row or core_result).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/store/query.h"

namespace quillory {

// Column 0 as text.
[[nodiscard]] inline SqlResult<std::string> query_row_text(Connection& c, std::string_view sql, Params params) {
  return query_row(c, sql, params, rows::text0);
}
[[nodiscard]] inline SqlResult<std::string> query_row_text_no_params(Connection& c, std::string_view sql) {
  return query_row(c, sql, {}, rows::text0);
}
[[nodiscard]] inline SqlResult<std::string> query_row_text_by_text(Connection& c, std::string_view sql,
                                                                   std::string_view value) {
  return query_row(c, sql, {value}, rows::text0);
}
// Column 0 as optional text.
[[nodiscard]] inline SqlResult<std::optional<std::string>> query_row_opt_text_no_params(Connection& c,
                                                                                       std::string_view sql) {
  return query_row(c, sql, {}, rows::opt_text0);
}
// Column 0 as an SQL value of any type.
[[nodiscard]] inline SqlResult<SqlValue> query_row_opt_string(Connection& c, std::string_view sql, Params params) {
  return query_row(c, sql, params, rows::value0);
}
// Column 0 leniently as bytes (TEXT or BLOB as stored).
[[nodiscard]] inline SqlResult<std::optional<Bytes>> query_row_opt_bytes(Connection& c, std::string_view sql,
                                                                              Params params) {
  return query_row(c, sql, params, [](const Row& r) { return r.lenient_bytes(0); });
}
// Column 0 leniently as UTF-8 text.
[[nodiscard]] inline SqlResult<std::optional<std::string>> query_row_opt_text_sync_b(Connection& c,
                                                                                    std::string_view sql,
                                                                                    Params params) {
  return query_row(c, sql, params, [](const Row& r) { return r.lenient_text(0); });
}
// Text and boolean.
[[nodiscard]] inline SqlResult<std::pair<std::string, bool>> query_row_text_and_flag(Connection& c,
                                                                                    std::string_view sql,
                                                                                    Params params) {
  return query_row(c, sql, params, [](const Row& r) -> SqlResult<std::pair<std::string, bool>> {
    QUILLORY_TRY_ASSIGN(auto t, r.text(0));
    QUILLORY_TRY_ASSIGN(auto f, r.boolean(1));
    return std::pair(std::move(t), f);
  });
}
// Text and stamp.
[[nodiscard]] inline SqlResult<std::pair<std::string, Timestamp>> query_row_text_and_stamp(Connection& c,
                                                                                          std::string_view sql,
                                                                                          Params params) {
  return query_row(c, sql, params, [](const Row& r) -> SqlResult<std::pair<std::string, Timestamp>> {
    QUILLORY_TRY_ASSIGN(auto t, r.text(0));
    QUILLORY_TRY_ASSIGN(auto s, r.stamp(1));
    return std::pair(std::move(t), s);
  });
}
// Column 0 as boolean (an EXISTS).
[[nodiscard]] inline SqlResult<bool> query_row_exists(Connection& c, std::string_view sql, Params params) {
  return query_row(c, sql, params, rows::bool0);
}
[[nodiscard]] inline SqlResult<bool> query_row_exists_by_text(Connection& c, std::string_view sql,
                                                              std::string_view value) {
  return query_row(c, sql, {value}, rows::bool0);
}
[[nodiscard]] inline SqlResult<bool> query_row_exists_no_params(Connection& c, std::string_view sql) {
  return query_row(c, sql, {}, rows::bool0);
}
// Column 0 as a 64-bit integer.
[[nodiscard]] inline SqlResult<std::int64_t> query_row_count(Connection& c, std::string_view sql, Params params) {
  return query_row(c, sql, params, rows::i64_0);
}
[[nodiscard]] inline SqlResult<std::int64_t> query_row_count_no_params(Connection& c, std::string_view sql) {
  return query_row(c, sql, {}, rows::i64_0);
}
// Column 0 as a 32-bit count.
[[nodiscard]] inline SqlResult<std::uint32_t> query_row_count_u32(Connection& c, std::string_view sql,
                                                                  Params params) {
  return query_row(c, sql, params, rows::u32_0);
}
[[nodiscard]] inline SqlResult<std::uint32_t> query_row_count_u32_no_params(Connection& c, std::string_view sql) {
  return query_row(c, sql, {}, rows::u32_0);
}

}  // namespace quillory
