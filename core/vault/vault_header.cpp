// Reads of the vault_header row.
#include "core/vault/vault_header.h"

#include <utility>

#include "core/store/query.h"
#include "core/store/store.h"

namespace quillory {

namespace {

// A header value of the wrong shape is damage to the Vault's data, not a
// failure of the database: no retry or repair of the database would help.
CoreError header_error(SqliteError err) {
  switch (err.kind) {
    case SqliteError::Kind::column_type:
    case SqliteError::Kind::integer_out_of_range:
    case SqliteError::Kind::invalid_utf8:
      return CoreError(ErrorCode::vault_corrupt);
    default:
      return core_error_from_sqlite(std::move(err));
  }
}

template <class T>
Result<std::optional<T>> header_value(SqlResult<T> r) {
  if (r) return std::optional<T>(std::move(*r));
  if (r.error().kind == SqliteError::Kind::no_row) return std::optional<T>();
  return fail(header_error(std::move(r.error())));
}

SqlResult<VaultHeader> header_of(const Row& row) {
  VaultHeader h;
  QUILLORY_TRY_ASSIGN(h.salt, row.bytes(0));
  for (auto [index, field] : {std::pair{1, &h.m_cost_kib}, std::pair{2, &h.t_cost}, std::pair{3, &h.p_cost}}) {
    QUILLORY_TRY_ASSIGN(*field, row.count_u32(index));
  }
  QUILLORY_TRY_ASSIGN(h.wrapped_mk, row.bytes(4));
  QUILLORY_TRY_ASSIGN(h.kcv, row.bytes(5));
  QUILLORY_TRY_ASSIGN(h.key_id, row.opt_text(6));
  QUILLORY_TRY_ASSIGN(h.generation, row.i64(7));
  return h;
}

}  // namespace

Result<std::optional<VaultHeader>> vault_header_read(Connection& conn) {
  return header_value(query_row(conn,
                                "SELECT salt, m_cost_kib, t_cost, p_cost, wrapped_mk, kcv, key_id, generation "
                                "FROM vault_header WHERE id = 1",
                                {}, header_of));
}

Result<bool> vault_header_exists(Connection& conn) {
  return core_result(query_row(conn, "SELECT EXISTS(SELECT 1 FROM vault_header WHERE id = 1)", {}, rows::bool0));
}

Result<bool> vault_status_read(const Store& store) {
  return store_read(store, [](Connection& conn) { return vault_header_exists(conn); });
}

Result<std::optional<std::string>> vault_header_key_id(Connection& conn) {
  QUILLORY_TRY_ASSIGN(
      auto key_id, header_value(query_row(conn, "SELECT key_id FROM vault_header WHERE id = 1", {}, rows::opt_text0)));
  if (!key_id) return std::optional<std::string>();  // no row
  return std::move(*key_id);                         // the column, NULL or not
}

Status vault_current_key_id(Connection& conn, const VaultSession& session) {
  QUILLORY_TRY(vault_require_unlocked(session));
  auto stored = vault_header_key_id(conn);
  if (!stored) {
    // A key id of the wrong type cannot be the session's key.
    if (stored.error().code() == ErrorCode::vault_corrupt) return fail(CoreError(ErrorCode::vault_locked));
    return fail(std::move(stored.error()));
  }
  const auto& own = vault_session_key_id(session);
  if (!*stored || !own || **stored != *own) return fail(CoreError(ErrorCode::vault_locked));
  return {};
}

}  // namespace quillory
