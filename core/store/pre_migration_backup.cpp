// Pre-upgrade safety copy through SQLite's online backup.
#include "core/store/pre_migration_backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

#include "core/store/migrations.h"

namespace quillory {

namespace {

std::string local_time_name() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d_%H-%M-%S", &local);
  return buf;
}

// A fresh folder under `backups`, never one that already holds a copy.
Result<std::filesystem::path> make_snapshot_folder(const std::filesystem::path& backups) {
  std::error_code ec;
  std::filesystem::create_directories(backups, ec);
  if (ec) return fail(CoreError::io(IoError::from_error_code(ec)));
  const std::string base = "pre-migration-" + local_time_name();
  for (int n = 1; n < 1000; ++n) {
    std::filesystem::path candidate = backups / (n == 1 ? base : base + "-" + std::to_string(n));
    if (std::filesystem::create_directory(candidate, ec)) return candidate;
    if (ec) return fail(CoreError::io(IoError::from_error_code(ec)));
  }
  return fail(CoreError::io(IoError::of_kind(IoError::Kind::other, "no free snapshot folder name")));
}

Status copy_database(Connection& conn, const std::filesystem::path& target) {
  // The copy holds every note: readable by the owner only.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(CoreError::io(IoError::from_errno(errno)));
  ::close(fd);

  sqlite3* dest = nullptr;
  int rc = sqlite3_open_v2(target.c_str(), &dest, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    SqliteError err = SqliteError::from_code(rc, dest ? sqlite3_errmsg(dest) : "");
    sqlite3_close_v2(dest);
    return fail(core_error_from_sqlite(std::move(err)));
  }
  sqlite3_backup* backup = sqlite3_backup_init(dest, "main", conn.handle(), "main");
  if (backup == nullptr) {
    SqliteError err = SqliteError::from_code(sqlite3_extended_errcode(dest), sqlite3_errmsg(dest));
    sqlite3_close_v2(dest);
    return fail(core_error_from_sqlite(std::move(err)));
  }
  rc = sqlite3_backup_step(backup, -1);
  sqlite3_backup_finish(backup);
  Status result;
  if (rc != SQLITE_DONE) {
    result = fail(core_error_from_sqlite(SqliteError::from_code(rc, sqlite3_errmsg(dest))));
  }
  sqlite3_close_v2(dest);
  return result;
}

}  // namespace

Result<std::optional<std::filesystem::path>> backup_before_migration(
    Connection& conn, const std::filesystem::path& data_dir, int target_version) {
  auto version = schema_version(conn);
  if (!version) return fail(std::move(version.error()));
  if (*version <= 0 || *version >= target_version) return std::optional<std::filesystem::path>();

  const std::filesystem::path backups = data_dir / "backups";
  auto folder = make_snapshot_folder(backups);
  if (!folder) {
    return fail(CoreError::pre_migration_backup(backups.string(), std::string(folder.error().user_message())));
  }
  if (auto copied = copy_database(conn, *folder / "quillory.db"); !copied) {
    // A half-written copy is no copy; the upgrade stops, so nothing relies on it.
    std::error_code ignored;
    std::filesystem::remove_all(*folder, ignored);
    return fail(CoreError::pre_migration_backup(backups.string(), std::string(copied.error().user_message())));
  }
  return std::optional<std::filesystem::path>(*folder);
}

}  // namespace quillory
