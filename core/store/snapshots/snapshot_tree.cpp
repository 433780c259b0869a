// Snapshot folders walked by file descriptor, never through a link.
#include "core/store/snapshots/snapshot_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace quillory {

namespace {

// Opens and lists snapshot folders through descriptors, each entry relative to the open folder
// above it. A caller opens the top folder by path, then goes down with the returned descriptor, by
// single names or through the recursive check. Errors are sorted on the way: an entry of the wrong
// type means a damaged snapshot, while other system failures are plain read errors.
CoreError tree_io_errno(int err) { return CoreError::io(IoError::from_errno(err)); }

// A link where a folder or file belongs (ELOOP), or a file where a folder
// belongs (ENOTDIR): the snapshot is not what its writer made.
CoreError open_error(int err) {
  if (err == ELOOP || err == ENOTDIR) return CoreError(ErrorCode::backup);
  return tree_io_errno(err);
}

}  // namespace

Result<UniqueFd> snapshot_folder_open(const std::filesystem::path& path) {
  // A bare name such as "snap" has no parent part, so it is looked up in the current folder.
  const auto parent = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  UniqueFd up(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!up.ok()) return fail(tree_io_errno(errno));
  return snapshot_folder_at(up.get(), path.filename().string());
}

Result<UniqueFd> snapshot_folder_at(int parent, const std::string& name) {
  UniqueFd fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok()) return fail(open_error(errno));
  return fd;
}

Result<UniqueFd> snapshot_file_at(int parent, const std::string& name) {
  UniqueFd fd(::openat(parent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.ok()) return fail(open_error(errno));
  // Asks the open descriptor and not the name, so the type checked belongs to the very file the
  // caller will read.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(tree_io_errno(errno));
  if (!S_ISREG(st.st_mode)) return fail(CoreError(ErrorCode::backup));
  return fd;
}

// Appends to the names without clearing them, and may leave part of the listing there when it
// returns an error.
int snapshot_folder_names_errno(int folder, std::vector<std::string>& names) {
  // closedir also closes the descriptor it was given, so a duplicate is used up and the caller's
  // own stays open.
  const int listing_fd = ::dup(folder);
  if (listing_fd < 0) return errno;
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    // Saved first because close may overwrite errno; fdopendir has not taken the descriptor over
    // when it fails.
    const int err = errno;
    ::close(listing_fd);
    return err;
  }
  ::rewinddir(listing);  // the duplicate shares its position with `folder`
  // readdir returns null both at the end and on an error; only an errno that is no longer 0 tells
  // them apart.
  errno = 0;
  while (const dirent* e = ::readdir(listing)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  const int read_err = errno;
  ::closedir(listing);
  return read_err;
}

Result<std::vector<std::string>> snapshot_folder_names(int folder) {
  std::vector<std::string> names;
  if (const int err = snapshot_folder_names_errno(folder, names); err != 0) return fail(tree_io_errno(err));
  return names;
}

Status snapshot_tree_check(int folder) {
  QUILLORY_TRY_ASSIGN(const auto names, snapshot_folder_names(folder));
  for (const auto& name : names) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(tree_io_errno(errno));
    if (S_ISREG(st.st_mode)) continue;
    if (!S_ISDIR(st.st_mode)) return fail(CoreError(ErrorCode::backup));
    // Opened again without following links, so a folder swapped for a link since the stat is
    // refused here. One descriptor stays open for each level of depth.
    QUILLORY_TRY_ASSIGN(const UniqueFd below, snapshot_folder_at(folder, name));
    QUILLORY_TRY(snapshot_tree_check(below.get()));
  }
  return {};
}

}  // namespace quillory
