// Pre-upgrade safety copy through SQLite's online backup.
#include "core/store/pre_migration_backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <signal.h>
#include <sys/stat.h>
#include <stdio.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string_view>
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

// Copies are written under a name of this form and renamed to their final
// name only once complete and on disk; the process id tells whose copy it is.
constexpr std::string_view kUnfinishedPrefix = ".unfinished-pre-migration-";

std::filesystem::path unfinished_folder(const std::filesystem::path& backups) {
  return backups / (std::string(kUnfinishedPrefix) + std::to_string(::getpid()));
}

Status sync_path(const std::filesystem::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return fail(CoreError::io(IoError::from_errno(errno)));
  const int rc = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  if (rc != 0) return fail(CoreError::io(IoError::from_errno(err)));
  return {};
}

// Moves the finished copy to a fresh "pre-migration-<local time>" name; never
// over a folder that already holds a copy.
Result<std::filesystem::path> publish_copy(const std::filesystem::path& unfinished,
                                           const std::filesystem::path& backups) {
  const std::string base = "pre-migration-" + local_time_name();
  for (int n = 1; n < 1000; ++n) {
    std::filesystem::path candidate = backups / (n == 1 ? base : base + "-" + std::to_string(n));
    if (::renameat2(AT_FDCWD, unfinished.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) {
      return candidate;
    }
    if (errno == EINVAL || errno == ENOSYS) {
      // A file system without the no-replace rename: look first. Only this
      // process writes snapshot folders while it opens the store.
      std::error_code ec;
      if (std::filesystem::exists(candidate, ec)) continue;
      if (::rename(unfinished.c_str(), candidate.c_str()) == 0) return candidate;
    }
    if (errno != EEXIST) return fail(CoreError::io(IoError::from_errno(errno)));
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

void remove_unfinished_pre_migration_copies(const std::filesystem::path& data_dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(data_dir / "backups", ec);
  if (ec) return;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kUnfinishedPrefix)) continue;
    // A copy another running process is still writing stays; one whose writer
    // is gone (killed, crashed, or this very process earlier) never finishes.
    const std::string pid_text = name.substr(kUnfinishedPrefix.size());
    char* end = nullptr;
    const long pid = std::strtol(pid_text.c_str(), &end, 10);
    const bool well_formed = !pid_text.empty() && end != nullptr && *end == '\0' && pid > 0;
    if (well_formed && pid != ::getpid() && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) continue;
    std::error_code ignored;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

Result<std::optional<std::filesystem::path>> backup_before_migration(
    Connection& conn, const std::filesystem::path& data_dir, int target_version) {
  QUILLORY_TRY_ASSIGN(auto version, schema_version(conn));
  if (version <= 0 || version >= target_version) return std::optional<std::filesystem::path>();

  const std::filesystem::path backups = data_dir / "backups";
  auto refused = [&](const CoreError& why) {
    return fail(CoreError::pre_migration_backup(backups.string(), std::string(why.user_message())));
  };
  std::error_code ec;
  std::filesystem::create_directories(backups, ec);
  if (ec) return refused(CoreError::io(IoError::from_error_code(ec)));
  const std::filesystem::path unfinished = unfinished_folder(backups);
  std::filesystem::remove_all(unfinished, ec);  // left by an earlier failed attempt of this process
  if (::mkdir(unfinished.c_str(), 0700) != 0) return refused(CoreError::io(IoError::from_errno(errno)));

  // Whole or absent: the copy is written and synced under the unfinished
  // name, then renamed into place and the rename synced. A copy cut short
  // stays unfinished and goes at the next opening.
  auto finish = [&]() -> Result<std::filesystem::path> {
    QUILLORY_TRY(copy_database(conn, unfinished / "quillory.db"));
    QUILLORY_TRY(sync_path(unfinished / "quillory.db", O_RDONLY));
    QUILLORY_TRY(sync_path(unfinished, O_RDONLY | O_DIRECTORY));
    auto published = publish_copy(unfinished, backups);
    if (!published) return published;
    QUILLORY_TRY(sync_path(backups, O_RDONLY | O_DIRECTORY));
    return published;
  };
  auto folder = finish();
  if (!folder) {
    // A half-written copy is no copy; the upgrade stops, so nothing relies on it.
    std::error_code ignored;
    std::filesystem::remove_all(unfinished, ignored);
    return refused(folder.error());
  }
  return std::optional<std::filesystem::path>(*folder);
}

}  // namespace quillory
