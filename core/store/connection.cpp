// Connection and statement cache over the SQLite C interface.
#include "core/store/connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace quillory {

namespace detail {

// An entry does not finalize its statement on destruction, so whoever removes one must pass stmt
// on or finalize it.
struct CachedEntry {
  std::string sql;
  sqlite3_stmt* stmt = nullptr;
};

// Owned by the Connection through a shared_ptr, while each Statement taken out holds a weak_ptr. A
// statement that is out stands in neither vector, so no second caller can be given it.
struct ConnectionState {
  sqlite3* db = nullptr;
  // Least recently returned first; at most kStatementCacheSize entries.
  std::vector<CachedEntry> cache;
  // The kept set: no bound, at most one waiting statement per text.
  std::vector<CachedEntry> kept;
  // These four stay null until run_prepared first needs them, and are null again after
  // finalize_waiting.
  sqlite3_stmt* begin_immediate = nullptr;
  sqlite3_stmt* begin_deferred = nullptr;
  sqlite3_stmt* commit = nullptr;
  sqlite3_stmt* rollback = nullptr;

  // Also matters after close(): db is null by then, but statements given back since wait in the
  // vectors and are finalized here.
  ~ConnectionState() {
    finalize_waiting();
    // close_v2 defers the close should a statement still be out, instead of
    // failing and leaking the handle.
    if (db != nullptr) sqlite3_close_v2(db);
  }

  void finalize_waiting() {
    for (auto& e : cache) sqlite3_finalize(e.stmt);
    for (auto& e : kept) sqlite3_finalize(e.stmt);
    cache.clear();
    kept.clear();
    for (auto** s : {&begin_immediate, &begin_deferred, &commit, &rollback}) {
      sqlite3_finalize(*s);
      *s = nullptr;
    }
  }

  // Tries plain sqlite3_close first because only that reports unfinished statements; close_v2
  // would succeed silently. A second call finds db null and succeeds.
  SqlStatus close() {
    if (db == nullptr) return {};
    finalize_waiting();
    const int rc = sqlite3_close(db);
    if (rc == SQLITE_OK) {
      db = nullptr;
      return {};
    }
    // Built while db is still set, since error() reads the message from the handle.
    SqliteError refused = error(rc);
    // Let go all the same: SQLite frees the handle once what held it is done.
    sqlite3_close_v2(db);
    db = nullptr;
    return sql_fail(std::move(refused));
  }

  // Copies the message at once, because SQLite may overwrite it on the next call. After close()
  // the message is empty and only the code remains.
  SqliteError error(int code) const {
    const char* msg = db != nullptr ? sqlite3_errmsg(db) : nullptr;
    return SqliteError::from_code(code, msg != nullptr ? std::string(msg) : std::string());
  }

  // Takes over stmt. The reset ends a run left midway, which could otherwise hold a read
  // transaction open; its result only repeats the last step's failure and is ignored.
  void give_back(std::string sql, sqlite3_stmt* stmt, bool to_kept) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (to_kept) {
      // A second copy (prepared while the first was out) is not kept.
      if (std::ranges::any_of(kept, [&](const CachedEntry& e) { return e.sql == sql; })) {
        sqlite3_finalize(stmt);
      } else {
        kept.push_back(CachedEntry{std::move(sql), stmt});
      }
      return;
    }
    cache.push_back(CachedEntry{std::move(sql), stmt});
    // The new entry is already in, so a full cache reaches 17 here and drops back to 16 by losing
    // the front, the one returned longest ago.
    if (cache.size() > Connection::kStatementCacheSize) {
      sqlite3_finalize(cache.front().stmt);
      cache.erase(cache.begin());
    }
  }
};

}  // namespace detail

// ---- Statement ----

Statement::Statement(Statement&& other) noexcept
    : owner_(std::move(other.owner_)),
      stmt_(std::exchange(other.stmt_, nullptr)),
      sql_(std::move(other.sql_)),
      kept_(other.kept_) {}

// The statement held so far is given back before its fields are overwritten. Without the self
// check, release() would give away the very statement being assigned.
Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = std::move(other.owner_);
    stmt_ = std::exchange(other.stmt_, nullptr);
    sql_ = std::move(other.sql_);
    kept_ = other.kept_;
  }
  return *this;
}

Statement::~Statement() { release(); }

// A null stmt_ marks a moved-from or already released object, so running this twice is harmless.
// If lock() fails the state is gone, and the statement is finalized directly.
void Statement::release() {
  if (stmt_ == nullptr) return;
  if (auto owner = owner_.lock()) {
    owner->give_back(std::move(sql_), stmt_, kept_);
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
  owner_.reset();
}

int Statement::parameter_count() const { return sqlite3_bind_parameter_count(stmt_); }
int Statement::column_count() const { return sqlite3_column_count(stmt_); }

SqlStatus Statement::bind(int index, const SqlValue& value) {
  int rc = SQLITE_OK;
  const auto& v = value.storage();
  if (std::holds_alternative<std::monostate>(v)) {
    rc = sqlite3_bind_null(stmt_, index);
  } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
    rc = sqlite3_bind_int64(stmt_, index, *i);
  } else if (const auto* d = std::get_if<double>(&v)) {
    rc = sqlite3_bind_double(stmt_, index, *d);
  } else if (const auto* s = std::get_if<std::string>(&v)) {
    return bind_text(index, *s);
  } else if (const auto* b = std::get_if<Bytes>(&v)) {
    // SQLite binds NULL when the blob pointer is null, which an empty vector's data() may be. The
    // address of this byte keeps an empty value a zero-length blob; the byte itself is not read.
    static const std::uint8_t kEmpty = 0;
    const void* p = b->empty() ? static_cast<const void*>(&kEmpty) : b->data();
    rc = sqlite3_bind_blob64(stmt_, index, p, b->size(), SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK) return sql_fail(error(rc));
  return {};
}

// The length is passed explicitly, so the view needs no terminating zero. SQLITE_TRANSIENT makes
// SQLite copy the text before returning, so the caller may drop it at once.
SqlStatus Statement::bind_text(int index, std::string_view text) {
  // A non-null pointer even for "" keeps an empty text from binding as NULL.
  const char* p = text.data() != nullptr ? text.data() : "";
  const int rc = sqlite3_bind_text64(stmt_, index, p, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) return sql_fail(error(rc));
  return {};
}

int Statement::step() { return sqlite3_step(stmt_); }
int Statement::reset() { return sqlite3_reset(stmt_); }

// Reaches the database through the statement and not through owner_, so it still works once the
// Connection is gone.
SqliteError Statement::error(int code) const {
  sqlite3* db = sqlite3_db_handle(stmt_);
  const char* msg = db != nullptr ? sqlite3_errmsg(db) : nullptr;
  return SqliteError::from_code(code, msg != nullptr ? std::string(msg) : std::string());
}

// ---- Connection ----

Connection::Connection(std::shared_ptr<detail::ConnectionState> state) : state_(std::move(state)) {}
// A moved-from Connection has a null state_; it may only be destroyed or assigned to, as the other
// methods dereference it.
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

SqlResult<Connection> Connection::open(const std::string& path, int flags) {
  auto state = std::make_shared<detail::ConnectionState>();
  // A Connection is only ever used by the thread holding it (its statement
  // cache is not shared-safe either), so SQLite's own mutex adds nothing; and
  // without it, column values may be read directly (see Row).
  flags = (flags & ~SQLITE_OPEN_FULLMUTEX) | SQLITE_OPEN_NOMUTEX;
  // SQLite usually sets the handle even when opening fails. Storing it straight in the state lets
  // error() read the message and the destructor close it.
  int rc = sqlite3_open_v2(path.c_str(), &state->db, flags, nullptr);
  if (rc != SQLITE_OK) {
    SqliteError err = state->error(rc);
    return sql_fail(std::move(err));  // the state's destructor closes the handle
  }
  sqlite3_extended_result_codes(state->db, 1);
  return Connection(std::move(state));
}

sqlite3* Connection::handle() const { return state_->db; }

SqlStatus Connection::close() { return state_->close(); }

// Texts are compared byte for byte, so a difference in case or spacing makes a separate statement.
// When every copy of a text is out, another is prepared.
SqlResult<Statement> Connection::take_or_prepare(std::string_view sql, bool kept) {
  const auto& state = state_;
  auto& pool = kept ? state->kept : state->cache;
  for (auto it = pool.rbegin(); it != pool.rend(); ++it) {
    if (it->sql == sql) {
      detail::CachedEntry entry = std::move(*it);
      // A reverse iterator's base() lies one past its element: for the last of three, base() is
      // index 3 and next(it).base() is index 2, the one to erase.
      pool.erase(std::next(it).base());
      return Statement(state, entry.stmt, std::move(entry.sql), kept);
    }
  }
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(state->db, sql.data(), static_cast<int>(sql.size()),
                              SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) return sql_fail(state->error(rc));
  if (stmt == nullptr) {
    // Only white space or comments: SQLite prepares nothing, which no caller means.
    return sql_fail(SqliteError::from_code(SQLITE_MISUSE, "empty statement"));
  }
  return Statement(state, stmt, std::string(sql), kept);
}

SqlResult<Statement> Connection::prepare_cached(std::string_view sql) {
  return take_or_prepare(sql, false);
}

SqlResult<Statement> Connection::prepare_kept(std::string_view sql) {
  return take_or_prepare(sql, true);
}

// The copy supplies the terminating zero that sqlite3_exec needs. It stops at the first failure,
// and earlier statements keep their effect unless the batch runs in a transaction.
SqlStatus Connection::execute_batch(std::string_view sql) {
  std::string text(sql);
  int rc = sqlite3_exec(state_->db, text.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return sql_fail(state_->error(rc));
  return {};
}

namespace {

// The slot is a reference to the state's own field, so the statement prepared here is reused by
// the next call.
SqlStatus run_prepared(detail::ConnectionState& st, sqlite3_stmt*& slot, const char* sql) {
  if (slot == nullptr) {
    int rc = sqlite3_prepare_v3(st.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr);
    if (rc != SQLITE_OK) return sql_fail(st.error(rc));
  }
  int rc = sqlite3_step(slot);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    // Read before the reset, which is itself a call on the connection.
    SqliteError err = st.error(rc);
    sqlite3_reset(slot);
    return sql_fail(std::move(err));
  }
  sqlite3_reset(slot);
  return {};
}

}  // namespace

SqlStatus Connection::begin_immediate() {
  return run_prepared(*state_, state_->begin_immediate, "BEGIN IMMEDIATE");
}
SqlStatus Connection::begin_deferred() {
  return run_prepared(*state_, state_->begin_deferred, "BEGIN DEFERRED");
}
SqlStatus Connection::commit() { return run_prepared(*state_, state_->commit, "COMMIT"); }
SqlStatus Connection::rollback() { return run_prepared(*state_, state_->rollback, "ROLLBACK"); }

// Asks SQLite instead of keeping a flag, since some errors make SQLite roll back by itself.
bool Connection::in_autocommit() const { return sqlite3_get_autocommit(state_->db) != 0; }

SqliteError Connection::error(int code) const { return state_->error(code); }

std::size_t Connection::cached_statement_count() const { return state_->cache.size(); }
std::size_t Connection::kept_statement_count() const { return state_->kept.size(); }

}  // namespace quillory
