// Private, synced file work for snapshot folders.
#include "core/store/snapshots/snapshot_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/io/private_folders.h"
#include "core/io/unique_fd.h"
#include "core/store/snapshots/snapshot_names.h"
#include "core/store/snapshots/snapshot_tree.h"

namespace quillory {

namespace {

CoreError io_errno(int err) { return CoreError::io(IoError::from_errno(err)); }

// Guards g_rule, which is read and replaced only under this lock.
std::mutex g_rule_mutex;
// An empty retryable means that no rule is set, and default_rule applies.
FileRetryRule g_rule;

// Retries nothing, so in backup_with_retry the first failure is final unless another rule has been
// set.
FileRetryRule default_rule() {
  return FileRetryRule{[](int) { return false; }, [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }};
}

// Removes `name` inside the folder `dirfd`: a folder by descending into it,
// anything else (a link included) by unlinking it.
int remove_at(int dirfd, const char* name) {
  struct stat st {};
  // An entry that is already gone counts as removed, here and at both unlinkat calls, so a
  // repeated removal succeeds.
  if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(dirfd, name, 0) != 0 && errno != ENOENT) return errno;
    return 0;
  }
  // O_NOFOLLOW makes the open fail if the folder was swapped for a link after the fstatat, so the
  // link's target is not emptied.
  UniqueFd dir(::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.ok()) return errno;
  std::vector<std::string> names;
  // The names are collected before anything is deleted, so the deletions cannot disturb the
  // listing.
  if (const int err = snapshot_folder_names_errno(dir.get(), names); err != 0) return err;
  int first_error = 0;
  for (const auto& n : names) {
    const int err = remove_at(dir.get(), n.c_str());
    // The loop goes on after a failure to remove as much as it can, and keeps the first error.
    // Returning that before the rmdir matters, as a folder that is not empty would fail with an
    // error that hides the cause.
    if (err != 0 && first_error == 0) first_error = err;
  }
  if (first_error != 0) return first_error;
  if (::unlinkat(dirfd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) return errno;
  return 0;
}

// The open folder's tree into `target`, each entry opened below its folder
// without following a link (a link or special file is `backup`).
Result<std::uint64_t> copy_tree_at(int folder, const std::filesystem::path& target) {
  QUILLORY_TRY(backup_make_private_dir(target, true));
  QUILLORY_TRY_ASSIGN(const auto names, snapshot_folder_names(folder));
  std::uint64_t files = 0;
  for (const auto& name : names) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(io_errno(errno));
    const auto to = target / name;
    if (S_ISDIR(st.st_mode)) {
      QUILLORY_TRY_ASSIGN(const UniqueFd below, snapshot_folder_at(folder, name));
      QUILLORY_TRY_ASSIGN(auto n, copy_tree_at(below.get(), to));
      // Only files are counted: two files beside a subfolder holding three give 5.
      files += n;
    } else {
      QUILLORY_TRY_ASSIGN(const UniqueFd in, snapshot_file_at(folder, name));
      // The copies are not synced here, so a caller that needs them to survive a power loss has to
      // sync the tree itself.
      QUILLORY_TRY(backup_copy_open_file(in.get(), to, false));
      ++files;
    }
  }
  return files;
}

}  // namespace

Result<SqliteHandle> snapshot_open_read_only(const std::filesystem::path& path) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                                 nullptr);
  // SQLite can hand back a handle even when the open fails, so it is owned before rc is checked.
  // It is null only when SQLite could not allocate one, hence the empty message in that case.
  SqliteHandle db(raw);
  if (rc != SQLITE_OK) return fail(core_error_from_sqlite(SqliteError::from_code(rc, raw ? sqlite3_errmsg(raw) : "")));
  sqlite3_extended_result_codes(raw, 1);
  return db;
}

Result<std::int64_t> snapshot_query_int(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  std::int64_t value = 0;
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      value = sqlite3_column_int64(stmt, 0);
      rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
      // A statement that yields no row is an error, so a returned 0 comes from the column and not
      // from an empty result.
      rc = SQLITE_ERROR;
    }
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_OK) return fail(core_error_from_sqlite(SqliteError::from_code(rc, sqlite3_errmsg(db))));
  return value;
}

Status backup_fsync(const std::filesystem::path& path, bool directory) {
  // Syncing a folder makes the creations and renames of its entries durable, which syncing the
  // files alone does not promise.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | (directory ? O_DIRECTORY : 0)));
  if (!fd.ok()) return fail(io_errno(errno));
  if (::fsync(fd.get()) != 0) return fail(io_errno(errno));
  return {};
}

Status backup_make_private_dir(const std::filesystem::path& dir, bool parents) {
  if (parents) {
    if (const int err = make_private_folders(dir)) return fail(io_errno(err));
    return {};
  }
  // Without parents a folder that already exists is an error (EEXIST), so success means that this
  // call created it.
  if (::mkdir(dir.c_str(), 0700) != 0) return fail(io_errno(errno));
  return {};
}

Result<std::uint64_t> backup_copy_file(const std::filesystem::path& source, const std::filesystem::path& target,
                                       bool sync) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the S_ISREG test below
  // then refuses it. The test uses fstat on the open descriptor, so it judges the very file that
  // is copied.
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!in.ok()) return fail(io_errno(errno));
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return fail(io_errno(errno));
  if (!S_ISREG(st.st_mode)) return fail(io_errno(EINVAL));
  return backup_copy_open_file(in.get(), target, sync);
}

Result<std::uint64_t> backup_copy_open_file(int in_fd, const std::filesystem::path& target, bool sync) {
  UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.ok()) return fail(io_errno(errno));
  // The mode given to open applies only to a file it creates; a target that already existed would
  // keep its wider permissions without this.
  if (::fchmod(out.get(), 0600) != 0) return fail(io_errno(errno));
  std::uint64_t total = 0;
  for (;;) {
    // The null offsets make the call use and advance both files' own positions. A call copies at
    // most 1 GiB, so a 2.5 GiB file takes at least three rounds and then one that returns 0.
    const ssize_t n = ::copy_file_range(in_fd, nullptr, out.get(), nullptr, 1 << 30, 0);
    if (n > 0) {
      total += static_cast<std::uint64_t>(n);
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    // These errors mean that this kind of copy is not possible here, so they lead to the fallback;
    // others are real failures. Since both positions have advanced together, the fallback carries
    // on where the last round stopped, and total stays right.
    if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) return fail(io_errno(errno));
    // No in-kernel copy between these two: plain reads and writes from here.
    char buf[1 << 16];
    for (;;) {
      const ssize_t r = ::read(in_fd, buf, sizeof buf);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return fail(io_errno(errno));
      if (r == 0) break;
      // A write may take less than it was given: if 40000 of 65536 bytes go out, the next round
      // writes the remaining 25536 from buf + 40000.
      for (ssize_t done = 0; done < r;) {
        const ssize_t w = ::write(out.get(), buf + done, static_cast<std::size_t>(r - done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return fail(io_errno(errno));
        done += w;
      }
      total += static_cast<std::uint64_t>(r);
    }
    break;
  }
  if (sync && ::fsync(out.get()) != 0) return fail(io_errno(errno));
  // Some file systems report a failed write only at close, so the file is closed explicitly and
  // the error returned.
  if (const int err = out.close_now(); err != 0) return fail(io_errno(err));
  return total;
}

Result<std::uint64_t> backup_copy_tree(const std::filesystem::path& source, const std::filesystem::path& target) {
  QUILLORY_TRY_ASSIGN(const UniqueFd folder, snapshot_folder_open(source));
  return copy_tree_at(folder.get(), target);
}

Status backup_remove_tree(const std::filesystem::path& path) {
  // A bare name has no parent path, so it is looked up in the current folder.
  const auto parent = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  UniqueFd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.ok()) return errno == ENOENT ? Status{} : fail(io_errno(errno));
  const int err = remove_at(dir.get(), path.filename().c_str());
  if (err != 0) return fail(io_errno(err));
  return {};
}

Status backup_snapshot_discard(const std::filesystem::path& entry) {
  struct stat st {};
  if (::lstat(entry.c_str(), &st) != 0) return errno == ENOENT ? Status{} : fail(io_errno(errno));
  const std::string name = entry.filename().string();
  if (S_ISDIR(st.st_mode) && backup_snapshot_name_parse(name)) {
    // Only a free name is taken: a folder there already is another one's.
    const auto unfinished = entry.parent_path() / (std::string(kIncompletePrefix) + name);
    // Renaming first means that a removal cut short leaves a folder with an unfinished name, which
    // backup_clear_unfinished picks up, and not a partial snapshot that looks finished. If the
    // rename fails, for instance because the name is taken, the entry is removed where it stands.
    if (::renameat2(AT_FDCWD, entry.c_str(), AT_FDCWD, unfinished.c_str(), RENAME_NOREPLACE) == 0) {
      (void)backup_fsync(entry.parent_path(), true);
      return backup_remove_tree(unfinished);
    }
  }
  return backup_remove_tree(entry);
}

FileRetryRule backup_file_retry_rule() {
  std::lock_guard lock(g_rule_mutex);
  // Returns a copy, so the lock is not held while a caller runs the rule or sleeps.
  return g_rule.retryable ? g_rule : default_rule();
}

void backup_set_file_retry_rule(FileRetryRule rule) {
  std::lock_guard lock(g_rule_mutex);
  g_rule = std::move(rule);
  // A rule without a wait gets the default sleep, so backup_with_retry can call wait unchecked.
  // Setting an empty rule brings the default back.
  if (g_rule.retryable && !g_rule.wait) g_rule.wait = default_rule().wait;
}

Status backup_with_retry(const std::function<int()>& op) {
  // The rule is fetched once, so replacing it does not affect a retry loop already running.
  const FileRetryRule rule = backup_file_retry_rule();
  constexpr int kRetries = 10;
  for (int retry = 0;; ++retry) {
    const int err = op();
    if (err == 0) return {};
    // With ten retries op runs at most 11 times. The waits grow from 25 ms to 250 ms and add up to
    // 1375 ms.
    if (retry == kRetries || !rule.retryable(err)) return fail(io_errno(err));
    rule.wait(std::chrono::milliseconds(25 * (retry + 1)));
  }
}

Status backup_rename_with_retry(const std::filesystem::path& source, const std::filesystem::path& target) {
  auto renamed = backup_with_retry([&] { return ::rename(source.c_str(), target.c_str()) == 0 ? 0 : errno; });
  // A source that could not be renamed is deleted, so the caller cannot try again with it. The
  // rename's error is the one returned; a failure of the removal is dropped.
  if (!renamed) (void)backup_remove_tree(source);
  return renamed;
}

}  // namespace quillory
