// Opening, configuring and upgrading the store's database.
#include "core/store/store_open.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <atomic>
#include <climits>
#include <cstdint>
#include <system_error>
#include <type_traits>

#include "core/json/json_read.h"
#include "core/store/migrations.h"
#include "core/ids/ulid.h"
#include "core/store/query.h"
#include "core/store/settings_table.h"
#include "core/store/snapshots/pre_migration_snapshot.h"
#include "core/store/snapshots/snapshot_files.h"

namespace quillory {

namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
constexpr int kWalAttempts = 5;
constexpr auto kWalWait = std::chrono::milliseconds(20);
constexpr const char* kBusyTimeout = "PRAGMA busy_timeout = 5000";

// Milliseconds since 1970 of the first open; kUnset until then. Set once.
constexpr std::int64_t kUnset = INT64_MIN;
std::atomic<std::int64_t> g_first_open_ms{kUnset};

CoreError path_refused(const char* why) {
  return CoreError::db(SqliteError::from_code(SQLITE_CANTOPEN, why));
}

// Creates one folder with mode 0700 when it is missing; an existing folder
// stays as it is, and anything else in its place refuses the open.
Status make_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return {};
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (ec) return fail(CoreError::io(IoError::from_error_code(ec)));
  }
  if (::mkdir(dir.c_str(), 0700) == 0) return {};
  const int err = errno;
  // Something already there is fine only when it is a folder (another opener
  // may have made it meanwhile); an ordinary file in its place would only
  // fail later, and more vaguely, when a snapshot or theme is written.
  if (err == EEXIST && std::filesystem::is_directory(dir, ec)) return {};
  return fail(CoreError::io(IoError::from_errno(err)));
}

// Creates the database file readable by its owner only before SQLite sees it;
// SQLite gives its -wal and -shm files the same mode. An existing file keeps
// its mode.
Status create_database_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail(CoreError::io(IoError::from_errno(errno)));
  ::close(fd);
  return {};
}

bool busy_or_locked(const SqliteError& e) {
  return e.kind == SqliteError::Kind::result_code &&
         (e.primary_code() == SQLITE_BUSY || e.primary_code() == SQLITE_LOCKED);
}
// The core's `busy` stands for both.
bool busy_or_locked(const CoreError& e) { return e.code() == ErrorCode::busy; }

template <class T>
Result<T> as_core_result(SqlResult<T> r) {
  return core_result(std::move(r));
}
template <class T>
Result<T> as_core_result(Result<T> r) {
  return r;
}

Status run_pragma(Connection& conn, const char* sql) {
  QUILLORY_TRY(conn.execute_batch(sql));
  return {};
}

// Runs `step` up to five times, 20 ms apart, while another connection's lock
// answers busy or locked; then `busy`. Any other failure answers at once.
// The connection has no busy timeout yet, so each try answers at once and
// the tries with their waits are the whole wait (about 0.1 s).
template <class Step>
auto while_busy_retry(Step step) -> Result<typename std::invoke_result_t<Step>::value_type> {
  for (int attempt = 1;; ++attempt) {
    auto r = step();
    if (r || !busy_or_locked(r.error())) return as_core_result(std::move(r));
    if (attempt == kWalAttempts) return fail(CoreError::busy());
    // Through SQLite's file system layer, as its own busy waits are.
    sqlite3_sleep(static_cast<int>(kWalWait.count()));
  }
}

}  // namespace

SqlResult<Connection> store_open_connection(const std::filesystem::path& database_path) {
  const std::string& text = database_path.native();
  if (text.find('\0') != std::string::npos) {
    return sql_fail(SqliteError::from_code(SQLITE_CANTOPEN, "the database path holds a NUL character"));
  }
  if (!database_path.is_absolute()) {
    return sql_fail(SqliteError::from_code(SQLITE_CANTOPEN, "the database path is not absolute"));
  }
  return Connection::open(text, kOpenFlags);
}

Status store_enable_wal(Connection& conn) {
  return while_busy_retry([&] { return conn.execute_batch("PRAGMA journal_mode = WAL"); });
}

Status store_configure_connection(Connection& conn) {
  for (const char* pragma : {"PRAGMA synchronous = NORMAL", "PRAGMA foreign_keys = ON",
                             kBusyTimeout, "PRAGMA temp_store = MEMORY",
                             "PRAGMA secure_delete = ON", "PRAGMA recursive_triggers = OFF",
                             // A page cache that holds a typical store, so a scan of
                             // every sealed body is not read from the file each time.
                             "PRAGMA cache_size = -32768"}) {
    QUILLORY_TRY(run_pragma(conn, pragma));
  }
  return {};
}

std::optional<Timestamp> store_first_open_time() {
  std::int64_t ms = g_first_open_ms.load();
  if (ms == kUnset) return std::nullopt;
  return Timestamp(std::chrono::milliseconds(ms));
}

Result<std::string> store_ensure_device_id(Connection& conn) {
  QUILLORY_TRY(conn.begin_immediate());
  auto body = [&]() -> Result<std::string> {
    QUILLORY_TRY_ASSIGN(auto stored, settings_read_stored_text(conn, "device_id"));
    if (stored) {
      auto value = json_parse_value(*stored);
      if (!value || !value->is_string()) return fail(CoreError::internal());
      return value->get<std::string>();
    }
    QUILLORY_TRY_ASSIGN(auto id, new_ulid_at(time_now_ms()));
    // A ULID holds only base-32 letters and digits, so quoting it is its JSON form.
    QUILLORY_TRY(settings_insert_json(conn, "device_id", "\"" + id + "\""));
    return id;
  };
  auto id = body();
  if (!id) {
    (void)conn.rollback();
    return id;
  }
  if (auto c = conn.commit(); !c) {
    (void)conn.rollback();
    return fail(core_error_from_sqlite(std::move(c.error())));
  }
  return id;
}

Result<Store> store_open(const std::filesystem::path& database_path, SnapshotCopyScrub snapshot_scrub) {
  std::filesystem::path path = database_path;
  if (path.native().find('\0') != std::string::npos) return fail(path_refused("the database path holds a NUL character"));
  if (!path.is_absolute()) return fail(path_refused("the database path is not absolute"));
  const std::filesystem::path data_dir = store_data_dir_of(path);

  for (const auto& dir : {data_dir, data_dir / "attachments", data_dir / "attachments" / "tmp",
                          data_dir / "attachments" / ".trash", data_dir / "backups", data_dir / "themes"}) {
    QUILLORY_TRY(make_folder(dir));
  }
  QUILLORY_TRY(create_database_file(path));

  QUILLORY_TRY_ASSIGN(auto opened, store_open_connection(path));
  Connection conn = std::move(opened);

  // A database from a newer build is refused before anything could write to
  // it: switching the journal mode already rewrites its header. The read
  // waits for another writer as the switch does.
  QUILLORY_TRY_ASSIGN(auto version, while_busy_retry([&] { return schema_version(conn); }));
  if (version > kSchemaVersion) return fail(CoreError(ErrorCode::store_too_new));

  QUILLORY_TRY(store_enable_wal(conn));
  QUILLORY_TRY(store_configure_connection(conn));

  {
    std::int64_t unset = kUnset;
    const auto now = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
    g_first_open_ms.compare_exchange_strong(unset, now.time_since_epoch().count());
  }

  // Nothing of this data folder is being written while it opens: snapshot
  // folders still unfinished and a restore's staged copy were cut short.
  backup_clear_unfinished(data_dir / "backups");
  {
    std::error_code ignored;
    std::filesystem::remove(path.string() + ".restoring", ignored);
  }
  QUILLORY_TRY_ASSIGN(auto snapshot, backup_before_migration(conn.handle(), data_dir, kSchemaVersion, snapshot_scrub));
  QUILLORY_TRY(store_migrate(conn));
  if (snapshot) (void)backup_snapshot_discard(*snapshot);

  QUILLORY_TRY_ASSIGN(auto fk, query_row(conn, "PRAGMA foreign_keys", {}, rows::i64_0));
  if (fk != 1) return fail(CoreError::internal());

  QUILLORY_TRY_ASSIGN(auto device_id, store_ensure_device_id(conn));

  return Store(std::move(path), std::move(device_id), std::move(conn));
}

}  // namespace quillory
