// The Store record, its connection lock, the per-stack locks and the scrub.
#include "core/store/store.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "core/json/store_enums.h"
#include "core/store/free_space_scrub.h"
#include "core/store/settings_table.h"

namespace quillory {

// ---- StackLock ----

void StackLock::lock() {
  std::unique_lock l(m_);
  cv_.wait(l, [&] { return !held_; });
  held_ = true;
}

bool StackLock::try_lock() {
  std::lock_guard l(m_);
  if (held_) return false;
  held_ = true;
  return true;
}

void StackLock::unlock() {
  {
    std::lock_guard l(m_);
    held_ = false;
  }
  cv_.notify_one();
}

// ---- ConnectionGuard ----

ConnectionGuard::ConnectionGuard(detail::ConnectionSlot* slot, std::unique_lock<std::mutex> lock)
    : slot_(slot), lock_(std::move(lock)), exceptions_at_entry_(std::uncaught_exceptions()) {}

ConnectionGuard::ConnectionGuard(ConnectionGuard&& other) noexcept
    : slot_(other.slot_), lock_(std::move(other.lock_)), exceptions_at_entry_(other.exceptions_at_entry_) {}

ConnectionGuard::~ConnectionGuard() {
  // Leaving by an exception may leave a transaction open: mark the lock so the
  // next holder knows it is taking over from a failed one.
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) {
    slot_->poisoned = true;
  }
}

// ---- Store ----

std::filesystem::path store_data_dir_of(const std::filesystem::path& database_path) {
  std::filesystem::path parent = database_path.parent_path();
  if (parent.empty()) return std::filesystem::path(".");
  return parent;
}

Store::Store(std::filesystem::path database_path, std::string device_id, Connection conn)
    : database_path_(std::move(database_path)),
      data_dir_(store_data_dir_of(database_path_)),
      device_id_(std::move(device_id)),
      slot_(std::make_unique<detail::ConnectionSlot>(std::move(conn))),
      stack_locks_(std::make_unique<detail::StackLocks>()) {}

Store::~Store() = default;

Result<ReferenceChecksOff> ReferenceChecksOff::make(Connection& conn) {
  if (!conn.in_autocommit()) return fail(CoreError::internal());
  QUILLORY_TRY(core_result(conn.execute_batch("PRAGMA foreign_keys = OFF")));
  return ReferenceChecksOff(conn);
}

Status ReferenceChecksOff::restore() {
  if (conn_ == nullptr) return {};
  Connection& conn = *std::exchange(conn_, nullptr);
  if (!conn.in_autocommit()) (void)conn.rollback();
  QUILLORY_TRY(core_result(conn.execute_batch("PRAGMA foreign_keys = ON")));
  QUILLORY_TRY_ASSIGN(const std::int64_t on, core_result(query_row(conn, "PRAGMA foreign_keys", {}, rows::i64_0)));
  if (on != 1) return fail(CoreError::internal());
  return {};
}

Result<ConnectionGuard> store_lock_connection(const Store& store) {
  detail::ConnectionSlot* slot = store.slot_.get();
  std::unique_lock lock(slot->mutex);
  Connection& conn = slot->conn;
  if (!conn.in_autocommit()) {
    // A transaction left open by a holder that failed, or by a failed COMMIT
    // whose rollback failed too; no work of that holder may survive.
    (void)conn.rollback();
    if (!conn.in_autocommit()) {
      if (std::uncaught_exceptions() > 0) slot->poisoned = true;
      return fail(CoreError::internal());
    }
  }
  slot->poisoned = false;
  return ConnectionGuard(slot, std::move(lock));
}

bool store_release_cache(const Store& store) {
  detail::ConnectionSlot* slot = store.slot_.get();
  std::unique_lock lock(slot->mutex, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  // Frees only pages no statement holds, so a holder's work is never touched.
  sqlite3_db_release_memory(slot->conn.handle());
  return true;
}

Status store_close(Store store) {
  QUILLORY_TRY_ASSIGN(auto guard, store_lock_connection(store));
  return core_result(guard->close());
}

std::shared_ptr<StackLock> store_stack_lock(const Store& store, std::string_view stack_id) {
  detail::StackLocks& map = *store.stack_locks_;
  std::lock_guard l(map.mutex);
  auto it = map.locks.find(std::string(stack_id));
  if (it == map.locks.end()) {
    it = map.locks.emplace(std::string(stack_id), std::make_shared<StackLock>()).first;
  }
  return it->second;
}

std::filesystem::path store_themes_dir(const Store& store) { return store.data_dir() / "themes"; }
std::filesystem::path store_backups_dir(const Store& store) { return store.data_dir() / "backups"; }

// ---- the scrub ----

namespace {

// The settings row whose presence is the pending mark.
constexpr std::string_view kRewritePending = "scrub_rewrite_pending";

constexpr int kCheckpointAttempts = 3;
constexpr auto kCheckpointWait = std::chrono::milliseconds(20);

bool is_busy(const SqliteError& e) {
  return e.kind == SqliteError::Kind::result_code &&
         (e.primary_code() == SQLITE_BUSY || e.primary_code() == SQLITE_LOCKED);
}

}  // namespace

SqlStatus store_checkpoint_truncate(Connection& conn) {
  QUILLORY_TRY(query_row(conn, "PRAGMA wal_checkpoint(TRUNCATE)", {}, [](const Row& row) -> SqlResult<int> {
    QUILLORY_TRY_ASSIGN(auto busy, row.i64(0));
    if (busy != 0) {
      return sql_fail(SqliteError::from_code(SQLITE_BUSY, "wal_checkpoint(TRUNCATE) was blocked by another reader"));
    }
    return 0;
  }));
  return {};
}

Status store_mark_rewrite_pending(Connection& conn) { return settings_put_json(conn, kRewritePending, "true"); }

Result<bool> store_rewrite_pending(Connection& conn) { return settings_has(conn, kRewritePending); }

Status store_optimize_and_checkpoint(const Store& store, PageRewrite rewrite) {
  QUILLORY_TRY_ASSIGN(auto guard, store_lock_connection(store));
  Connection& conn = guard.connection();

  QUILLORY_TRY(
      conn.execute_batch("INSERT INTO notes_fts(notes_fts) VALUES('optimize'); "
                         "INSERT INTO claude_fts(claude_fts) VALUES('optimize');"));
  // Rows removed by the work on secret text may have left copies of their
  // bytes in the unused space of pages; zeroing that space (below) needs the
  // log carried into the file first. A lock with no removal pending skips it.
  QUILLORY_TRY_ASSIGN(const bool pending, store_rewrite_pending(conn));
  const bool zero_free_space = pending || rewrite == PageRewrite::always;
  if (pending) QUILLORY_TRY(settings_remove(conn, kRewritePending));

  QUILLORY_TRY_ASSIGN(auto old_timeout, query_row(conn, "PRAGMA busy_timeout", {}, rows::i64_0));
  QUILLORY_TRY(conn.execute_batch("PRAGMA busy_timeout = 250"));

  SqlStatus checkpoint;
  for (int attempt = 1; attempt <= kCheckpointAttempts; ++attempt) {
    checkpoint = store_checkpoint_truncate(conn);
    if (checkpoint || !is_busy(checkpoint.error())) break;
    if (attempt < kCheckpointAttempts) std::this_thread::sleep_for(kCheckpointWait);
  }

  // The old timeout goes back whatever the checkpoint gave.
  (void)conn.execute_batch("PRAGMA busy_timeout = " + std::to_string(old_timeout));
  if (!checkpoint) {
    // The zeroing is left for a later scrub.
    if (pending) (void)store_mark_rewrite_pending(conn);
    return fail(core_error_from_sqlite(std::move(checkpoint.error())));
  }

  if (zero_free_space) {
    if (auto zeroed = store_zero_free_space(conn); !zeroed) {
      // Left for a later scrub; the mark's own write stays in the log.
      if (pending) (void)store_mark_rewrite_pending(conn);
      return fail(std::move(zeroed.error()));
    }
  }

  QUILLORY_TRY(conn.execute_batch("PRAGMA shrink_memory"));
  return {};
}

Result<double> stacks_max_sort(Connection& conn) {
  return core_result(query_row(conn, "SELECT COALESCE(MAX(sort), -1) FROM stacks", {}, rows::number0));
}

Result<std::vector<std::string>> stacks_ids_by_sync(Connection& conn, StackSync sync) {
  return core_result(query_rows(conn, "SELECT id FROM stacks WHERE sync = ?1 ORDER BY sort, id",
                                {std::string_view(enum_name(sync))}, rows::text0));
}

}  // namespace quillory
