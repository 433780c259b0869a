// Store: the open database of one data folder, and the two paths through which
// every read and write reaches it.
//
//   Result<Store> opened = store_open("/home/me/.local/share/Quillory/quillory.db");
//   const Store& store = *opened;
//
//   // A read: the connection lock, no transaction.
//   Result<std::int64_t> live = store_read(store, [](Connection& c) {
//     return core_result(query_row(c, "SELECT count(*) FROM notes WHERE stack_id = ?1",
//                                  {stack_id}, rows::i64_0));
//   });
//
//   // A write: the connection lock around one BEGIN IMMEDIATE ... COMMIT;
//   // any error answered by the body (or a failed COMMIT) rolls it back.
//   Status saved = store_write(store, [&](Connection& c) -> Status {
//     auto n = execute(c, "UPDATE stacks SET name = ?1 WHERE id = ?2", {name, id});
//     if (!n) return fail(core_error_from_sqlite(n.error()));
//     if (*n == 0) return fail(CoreError::not_found());
//     return {};
//   });
//
//   // Work that must not interleave with a sync pass of a stack:
//   auto lock = store_stack_lock(store, stack_id);  // always before the connection lock
//   std::unique_lock held(*lock);
//
// Thread safety: any thread may call these with a shared `const Store&`. The
// connection lock admits one holder at a time, so statements never run
// concurrently and a transaction belongs to the one holder that began it.
// Lock order: a stack lock is taken before the connection lock, never while it
// is held. A body never begins or ends a transaction, never takes the
// connection lock again and never takes a stack lock.
//
// Naming of the two call layers: an operation that exists both inside a
// caller's transaction and in a transaction of its own has one name, with two
// overloads told apart by the first parameter. `Connection&` runs inside the
// transaction (or read) the caller holds; `const Store&` takes the connection
// lock and runs its own BEGIN IMMEDIATE ... COMMIT (or its own read):
//   Status store_stack_reorder(Connection& conn, ids);    // in the caller's
//   Status store_stack_reorder(const Store& store, ids);  // its own
//
// An exception that leaves a body marks the connection lock; the next holder
// takes the lock over, rolls back the transaction left open and, should the
// connection still not be in autocommit mode, answers `internal`.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/query.h"

namespace quillory {

class Store;
enum class StackSync : std::uint8_t;  // core/json/store_enums.h

// The lock of one stack: a plain binary lock that any thread may release, so a
// holder may hand it on across threads of the blocking pool. Meets Lockable,
// so std::unique_lock / std::lock_guard work with it.
class StackLock {
 public:
  void lock();
  bool try_lock();
  void unlock();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool held_ = false;
};

namespace detail {
struct ConnectionSlot {
  std::mutex mutex;
  bool poisoned = false;  // a holder left by an exception; guarded by `mutex`
  Connection conn;
  explicit ConnectionSlot(Connection c) : conn(std::move(c)) {}
};
struct StackLocks {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<StackLock>> locks;
};
}  // namespace detail

// Sole use of the connection until destroyed. Leaving its scope by an
// exception marks the lock, so the next holder cleans up.
class ConnectionGuard {
 public:
  ConnectionGuard(ConnectionGuard&& other) noexcept;
  ConnectionGuard& operator=(ConnectionGuard&&) = delete;
  ConnectionGuard(const ConnectionGuard&) = delete;
  ConnectionGuard& operator=(const ConnectionGuard&) = delete;
  ~ConnectionGuard();

  [[nodiscard]] Connection& connection() const { return slot_->conn; }
  Connection* operator->() const { return &slot_->conn; }
  Connection& operator*() const { return slot_->conn; }

 private:
  friend Result<ConnectionGuard> store_lock_connection(const Store& store);
  ConnectionGuard(detail::ConnectionSlot* slot, std::unique_lock<std::mutex> lock);

  detail::ConnectionSlot* slot_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_at_entry_;
};

class Store {
 public:
  // Made by store opening from an open, configured and migrated connection.
  Store(std::filesystem::path database_path, std::string device_id, Connection conn);

  Store(Store&&) noexcept = default;
  Store& operator=(Store&&) noexcept = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  ~Store();

  [[nodiscard]] const std::filesystem::path& database_path() const { return database_path_; }
  // The parent folder of the database path ("." when it has none).
  [[nodiscard]] const std::filesystem::path& data_dir() const { return data_dir_; }
  // This PC's id (26-character ULID text).
  [[nodiscard]] const std::string& device_id() const { return device_id_; }
  // Only by a caller that holds the Store exclusively, after the transaction
  // that changed the stored "device_id" committed.
  void replace_device_id(std::string id) { device_id_ = std::move(id); }

 private:
  friend Result<ConnectionGuard> store_lock_connection(const Store& store);
  friend std::shared_ptr<StackLock> store_stack_lock(const Store& store, std::string_view stack_id);
  friend bool store_release_cache(const Store& store);

  std::filesystem::path database_path_;
  std::filesystem::path data_dir_;
  std::string device_id_;
  std::unique_ptr<detail::ConnectionSlot> slot_;
  std::unique_ptr<detail::StackLocks> stack_locks_;
};

// The parent of `database_path`, or "." when it has none.
[[nodiscard]] std::filesystem::path store_data_dir_of(const std::filesystem::path& database_path);

// Waits for the connection lock; rolls back a transaction a failed holder left
// open. `internal` when the connection cannot be brought back to autocommit.
[[nodiscard]] Result<ConnectionGuard> store_lock_connection(const Store& store);

// Hands the connection's page cache back to the heap, for a program that has
// come to rest; later reads fill it again from the file. Never waits: false,
// with nothing done, while another holder has the connection.
bool store_release_cache(const Store& store);

// Closes the store's connection, under the connection lock, and consumes the
// store: `busy` or `db` when SQLite did not close it cleanly (a statement
// still out); the store is gone either way.
[[nodiscard]] Status store_close(Store store);

// The lock of one stack (the same lock for the same id while the store lives).
// Take it before store_read / store_write, never inside a body.
[[nodiscard]] std::shared_ptr<StackLock> store_stack_lock(const Store& store, std::string_view stack_id);

namespace detail {
template <class F>
using BodyResult = std::invoke_result_t<F&, Connection&>;
}

// Runs `body` (Connection& → Result<T>) under the connection lock, each
// statement in autocommit mode.
template <class F>
[[nodiscard]] auto store_read(const Store& store, F&& body) -> detail::BodyResult<F> {
  QUILLORY_TRY_ASSIGN(auto guard, store_lock_connection(store));
  return body(guard.connection());
}

// Runs `body` (Connection& → Result<T>) inside one BEGIN IMMEDIATE transaction
// under the connection lock: COMMIT on a value, ROLLBACK on an error (whose
// own failure is ignored). A failed COMMIT is rolled back and answered as
// `busy` or `db`; the body's value is then dropped. Nothing is retried.
namespace detail {
struct NoUndo {
  void operator()() const {}
};

// `undo` runs whenever the body's work is not committed: before the ROLLBACK
// of a body error, after the ROLLBACK of a failed COMMIT.
template <class F, class U = NoUndo>
[[nodiscard]] auto write_transaction(Connection& conn, F& body, U&& undo = U{}) -> BodyResult<F> {
  QUILLORY_TRY(conn.begin_immediate());
  auto value = body(conn);
  if (!value) {
    undo();
    (void)conn.rollback();
    return value;
  }
  if (auto committed = conn.commit(); !committed) {
    (void)conn.rollback();
    undo();
    return fail(core_error_from_sqlite(std::move(committed.error())));
  }
  return value;
}
}  // namespace detail

template <class F>
[[nodiscard]] auto store_write(const Store& store, F&& body) -> detail::BodyResult<F> {
  QUILLORY_TRY_ASSIGN(auto guard, store_lock_connection(store));
  return detail::write_transaction(guard.connection(), body);
}

// As store_write, for a body that also changes what lies outside the
// database (files): when its rows are not committed, `undo` (→ void) takes
// that back under the same connection lock, before the ROLLBACK of a body
// error, so no other write of the store comes between the rows going and
// the files going.
template <class F, class U>
[[nodiscard]] auto store_write_or_undo(const Store& store, F&& body, U&& undo) -> detail::BodyResult<F> {
  QUILLORY_TRY_ASSIGN(auto guard, store_lock_connection(store));
  return detail::write_transaction(guard.connection(), body, undo);
}

// The connection's reference checks turned off while it lives, for one
// transaction whose rows name rows that a later transaction writes. Made
// outside any transaction (SQLite ignores the switch inside one); turning
// them on again first rolls back a transaction still open, so a body that
// throws leaves them on as well.
class ReferenceChecksOff {
 public:
  [[nodiscard]] static Result<ReferenceChecksOff> make(Connection& conn);
  ReferenceChecksOff(ReferenceChecksOff&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}
  ReferenceChecksOff& operator=(ReferenceChecksOff&&) = delete;
  ~ReferenceChecksOff() { (void)restore(); }
  // Turns them on again; `internal` when they stay off.
  [[nodiscard]] Status restore();

 private:
  explicit ReferenceChecksOff(Connection& conn) : conn_(&conn) {}
  Connection* conn_;
};

// As store_write, with the reference checks off for its transaction (a
// pending import's notes and chunk rows name the stack and the file row that
// the file's last transaction writes). The body must write only rows whose
// references it answers for. The checks are on again before the lock goes.
template <class F>
[[nodiscard]] auto store_write_unchecked(const Store& store, F&& body) -> detail::BodyResult<F> {
  QUILLORY_TRY_ASSIGN(auto guard, store_lock_connection(store));
  QUILLORY_TRY_ASSIGN(auto off, ReferenceChecksOff::make(guard.connection()));
  auto value = detail::write_transaction(guard.connection(), body);
  if (value) QUILLORY_TRY(off.restore());
  return value;
}

// Whether a scrub zeroes the file's unused space: `always` right after work
// on secret text, `when_pending` at a Vault lock, which only finishes a
// zeroing that a removal marked and no scrub has done yet.
enum class PageRewrite : std::uint8_t { always, when_pending };

// The scrub after work on secret text: FTS optimize on both full-text tables,
// then a TRUNCATE checkpoint of the write-ahead log (3 attempts, 20 ms apart,
// with the busy timeout lowered to 250 ms around them), then, as `rewrite`
// says, every byte of the file that holds no live data set to zero
// (store_zero_free_space: no text of a removed or replaced row stays in a
// page's unused space), then shrink_memory. `busy` when a reader keeps the
// log in use. The zeroing reads the file's pages one at a time and writes
// only those that held old bytes; a lock skips it when nothing is pending.
//
// The pending mark is cleared before the checkpoint, so its write is carried
// into the file with the rest; a failed checkpoint or zeroing sets it again.
[[nodiscard]] Status store_optimize_and_checkpoint(const Store& store, PageRewrite rewrite = PageRewrite::always);

// Inside the write that removes secret text (a note's plain body as it is
// sealed) or key material: marks that the next scrub must zero the unused
// space.
// The mark is stored, so a scrub that fails or never runs (a crash just
// after the write) is finished at the next Vault lock, in this run or a
// later one.
[[nodiscard]] Status store_mark_rewrite_pending(Connection& conn);

// Whether a rewrite is marked and not done yet.
[[nodiscard]] Result<bool> store_rewrite_pending(Connection& conn);

// One "PRAGMA wal_checkpoint(TRUNCATE)"; a set busy flag fails as SQLITE_BUSY
// with "wal_checkpoint(TRUNCATE) was blocked by another reader".
[[nodiscard]] SqlStatus store_checkpoint_truncate(Connection& conn);

[[nodiscard]] std::filesystem::path store_themes_dir(const Store& store);
[[nodiscard]] std::filesystem::path store_backups_dir(const Store& store);

// "SELECT COALESCE(MAX(sort), -1) FROM stacks": -1 when there is no stack.
[[nodiscard]] Result<double> stacks_max_sort(Connection& conn);

// The ids of the stacks synced with `sync`, in stack order (sort, then id).
[[nodiscard]] Result<std::vector<std::string>> stacks_ids_by_sync(Connection& conn, StackSync sync);

}  // namespace quillory
