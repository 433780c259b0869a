// Connection: the one SQLite connection of a store, with its cache of prepared
// statements, and Statement: one prepared statement borrowed from that cache.
//
// A Connection is not thread-safe (SQLite's own mutexes are off); the store's
// connection lock admits one thread at a time (see store.h). Statements are
// prepared through a cache of 16 keyed by their SQL text: a Statement taken
// from it is the caller's alone and goes back, reset and unbound, when it is
// destroyed. A Statement that outlives its Connection is finalized instead
// (SQLite closes the handle once its last statement is gone). Beside the
// cache, a connection keeps the statements taken with prepare_kept for its
// whole life: a fixed set that one caller runs round after round.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/sql_value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quillory {

// A database-layer result: the caller turns the error into a CoreError with
// core_error_from_sqlite (busy/locked → `busy`, else `db`).
template <class T>
using SqlResult = std::expected<T, SqliteError>;
using SqlStatus = std::expected<void, SqliteError>;

inline std::unexpected<SqliteError> sql_fail(SqliteError e) { return std::unexpected(std::move(e)); }

namespace detail {
struct ConnectionState;
}

class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  [[nodiscard]] sqlite3_stmt* handle() const { return stmt_; }
  [[nodiscard]] std::string_view sql() const { return sql_; }
  [[nodiscard]] int parameter_count() const;
  [[nodiscard]] int column_count() const;

  // Binds one value to ?index (1-based); SQLite copies texts and bytes.
  [[nodiscard]] SqlStatus bind(int index, const SqlValue& value);
  [[nodiscard]] SqlStatus bind_text(int index, std::string_view text);
  // One step: SQLITE_ROW, SQLITE_DONE or a failure code.
  [[nodiscard]] int step();
  // Resets for the next run; answers SQLite's code (bindings stay).
  int reset();
  // The failure of the last call on this statement's connection, for `code`.
  [[nodiscard]] SqliteError error(int code) const;

 private:
  friend class Connection;
  Statement(std::weak_ptr<detail::ConnectionState> owner, sqlite3_stmt* stmt, std::string sql, bool kept)
      : owner_(std::move(owner)), stmt_(stmt), sql_(std::move(sql)), kept_(kept) {}
  void release();

  std::weak_ptr<detail::ConnectionState> owner_;
  sqlite3_stmt* stmt_ = nullptr;
  std::string sql_;
  bool kept_ = false;  // goes back to the kept set, not the cache
};

class Connection {
 public:
  static constexpr std::size_t kStatementCacheSize = 16;

  // Opens `path` with the given SQLite open flags (always without SQLite's
  // own mutex: one thread at a time uses a connection). The path is handed to
  // SQLite as is; callers decide which paths are acceptable
  // (store_open_connection).
  [[nodiscard]] static SqlResult<Connection> open(const std::string& path, int flags);

  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  [[nodiscard]] sqlite3* handle() const;

  // Finalizes the statements waiting in the cache and the kept set, then
  // closes the database: SQLite's refusal (busy while a statement taken out
  // or a backup is unfinished) is the error. The handle is let go either
  // way, and freed by SQLite once the last such statement is done; nothing
  // may use the connection afterwards.
  [[nodiscard]] SqlStatus close();

  // A statement from the cache, prepared on first use of its SQL text.
  [[nodiscard]] SqlResult<Statement> prepare_cached(std::string_view sql);
  // A statement of the kept set, prepared on first use of its SQL text and
  // kept until the connection closes, outside the cache and its bound. For
  // callers whose fixed set of statements is larger than the cache and runs
  // again and again (the sync cycle's pass): each distinct text stays
  // prepared, so never use it for texts built from data.
  [[nodiscard]] SqlResult<Statement> prepare_kept(std::string_view sql);
  // Runs a batch of statements (rows are discarded).
  [[nodiscard]] SqlStatus execute_batch(std::string_view sql);

  // The three transaction statements, kept prepared outside the cache so that
  // a transaction adds no preparing and never pushes a body's statement out.
  [[nodiscard]] SqlStatus begin_immediate();
  [[nodiscard]] SqlStatus begin_deferred();
  [[nodiscard]] SqlStatus commit();
  [[nodiscard]] SqlStatus rollback();

  // True when no transaction is open.
  [[nodiscard]] bool in_autocommit() const;
  // A result-code error carrying `code` and the connection's message.
  [[nodiscard]] SqliteError error(int code) const;
  // Number of statements waiting in the cache (for tests of its bound).
  [[nodiscard]] std::size_t cached_statement_count() const;
  // Number of statements waiting in the kept set.
  [[nodiscard]] std::size_t kept_statement_count() const;

 private:
  explicit Connection(std::shared_ptr<detail::ConnectionState> state);
  // Takes the statement of `sql` out of the kept set or the cache, or prepares it.
  [[nodiscard]] SqlResult<Statement> take_or_prepare(std::string_view sql, bool kept);
  // Kept behind a pointer so that statements out of the cache can find it
  // again after the Connection itself has moved, and tell when it is gone.
  std::shared_ptr<detail::ConnectionState> state_;
};

}  // namespace quillory
