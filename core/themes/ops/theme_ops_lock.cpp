// The operation lock on its own descriptor, and the existence test.
#include "core/themes/ops/theme_ops_lock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/io/private_folders.h"

namespace quillory {

// ENOTDIR, a parent that is a file, counts as absent like ENOENT. Any other error is a failure, so
// an unreadable path is never taken for a missing one.
Result<bool> theme_path_exists(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return fail(theme_refusal(kThemePathUninspectable));
}

// Only ENOENT means absent here, as the folder is already open.
Result<bool> theme_path_exists_at(const ThemeFolderFd& dir, const std::string& name) {
  struct stat st {};
  if (::fstatat(dir.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
  if (errno == ENOENT) return false;
  return fail(theme_refusal(kThemePathUninspectable));
}

bool theme_folder_sync(const ThemeFolderFd& dir) { return ::fsync(dir.fd.get()) == 0; }

bool theme_rename_at(const ThemeOpsLock& lock, const std::string& from, const std::string& to) {
  const int dir = lock.folder.fd.get();
  if (::renameat(dir, from.c_str(), dir, to.c_str()) != 0) return false;
  if (!theme_folder_sync(lock.folder) && lock.unflushed != nullptr) {
    // Saved first, because building the strings for the report may change errno.
    const int err = errno;
    lock.unflushed->push_back({lock.dir, "a theme folder was renamed from " + from + " to " + to,
                               std::strerror(err)});
  }
  return true;
}

Result<ThemeOpsLock> theme_ops_lock(const std::filesystem::path& themes_dir, UnflushedFolders* unflushed) {
  // A link counts as present, so nothing is created through it and the opening below gets to judge
  // it.
  QUILLORY_TRY_ASSIGN(const bool present, theme_path_exists(themes_dir));
  // Missing folders, the data folder among them, are made for their owner
  // only, as the store made them.
  if (!present && make_private_folders(themes_dir) != 0) {
    return fail(theme_refusal("The themes folder could not be created."));
  }
  QUILLORY_TRY_ASSIGN(auto parent, theme_parent_open(themes_dir));
  ThemeOpsLock held;
  held.dir = themes_dir;
  held.unflushed = unflushed;
  QUILLORY_TRY_ASSIGN(held.folder,
                      theme_folder_open_at(parent.first, parent.second, kThemeCouldNotRead));
  const std::string lock_name(kThemeLockFile);
  QUILLORY_TRY_ASSIGN(const bool lock_present, theme_path_exists_at(held.folder, lock_name));
  // Run before the open, so that an entry of the wrong kind gets its own sentence.
  if (lock_present) QUILLORY_TRY(theme_kind_check_at(held.folder, lock_name, ThemePathWant::file));
  // O_NOFOLLOW refuses a link put in since the check, and O_NONBLOCK keeps the open from waiting
  // on a special file.
  held.lock = UniqueFd(::openat(held.folder.fd.get(), lock_name.c_str(),
                                O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644));
  if (!held.lock.ok()) return fail(theme_refusal("The theme operation lock could not be opened."));
  struct stat st {};
  // Looks at what was really opened, since the entry may have been swapped after the check by
  // name.
  if (::fstat(held.lock.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return fail(theme_refusal("The theme operation lock could not be opened."));
  }
  // A signal can interrupt the wait; only that error is retried.
  while (::flock(held.lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return fail(theme_refusal("The themes folder could not be locked."));
  }
  return held;
}

}  // namespace quillory
