/*
 * Checks where an export may go and then writes its bytes there by one of two routes.
 * export_file_save is the entry: it compares the resolved destination with the protected folders,
 * asks the store whether the path is an import source, and only then picks a route. With a session
 * the Vault writer creates the file; without one export_file_write goes through a temporary file
 * and a rename. The first failed check returns, so no byte is written before the checks have
 * passed.
 */
#include "core/export/rich/export_file_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "core/backup/backup_settings_ops.h"
#include "core/errors/try.h"
#include "core/ids/ulid.h"
#include "core/io/unique_fd.h"
#include "core/store/notes/import_file_reads.h"
#include "core/time/time.h"
#include "core/vault/vault_export_file.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;

// Whether `inner` is `outer` or lies below it, component by component.
bool within(const fs::path& inner, const fs::path& outer) {
  // Comparing components rather than characters keeps siblings apart: "/a/bc" is not within
  // "/a/b", because "bc" and "b" differ, although one string begins with the other.
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

CoreError io_error(int err, std::string_view what) { return CoreError::io(IoError::from_errno(err, what)); }

// One write may take fewer bytes than offered, so the span shrinks by what was taken: of 10 bytes
// with 4 written, the next call gets the last 6. An interrupted call is repeated, and an empty
// span succeeds at once.
Status write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(io_error(errno, "write export"));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

// Flushing a file does not cover its directory entry, so the folder needs its own fsync for a
// rename to survive a crash.
Status sync_folder(const fs::path& folder) {
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.ok() || ::fsync(fd.get()) != 0) return fail(io_error(errno, "flush export folder"));
  return {};
}

}  // namespace

Status export_destination_check(const Store& store, const fs::path& path) {
  const fs::path parent = path.parent_path();
  if (parent.empty()) return fail(CoreError::invalid_input("Choose a file location."));
  std::error_code ec;
  // Only the parent is resolved, since the file itself need not exist yet. Links and ".." in the
  // folder are gone afterwards, so a link leading into the data folder is judged by where it
  // really ends.
  const fs::path folder = fs::canonical(parent, ec);
  if (ec) return fail(CoreError::io(IoError::from_error_code(ec, "resolve export folder")));
  if (path.filename().empty()) return fail(CoreError::not_found());
  const fs::path key = file_path_key(folder / path.filename());

  std::vector<fs::path> protected_folders{store.data_dir()};
  QUILLORY_TRY_ASSIGN(auto settings, backup_settings_read(store));
  if (settings.mirror_folder) {
    protected_folders.push_back(backup_mirror_folder_name(store.data_dir(), fs::path(*settings.mirror_folder)));
  }
  for (const fs::path& p : protected_folders) {
    // Both sides go through file_path_key, so they are compared in the same form.
    if (within(key, fs::path(file_path_key(p)))) {
      return fail(CoreError::invalid_input("Choose a destination outside Quillory data and backup folders."));
    }
  }
  return {};
}

Status export_file_write(const fs::path& path, std::span<const std::uint8_t> bytes) {
  const fs::path parent = path.parent_path();
  if (parent.empty()) return fail(CoreError::invalid_input("Choose a file location."));
  QUILLORY_TRY_ASSIGN(const std::string id, new_ulid_at(time_now_ms()));
  const fs::path temp = parent / (".quillory-export-" + id + ".tmp");
  // The temporary file sits beside the destination because rename works only within one file
  // system. O_EXCL refuses a name that already exists instead of reusing it.
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.ok()) return fail(io_error(errno, "create export"));
  auto written = write_all(fd.get(), bytes);
  // Flushed before the rename, or a crash could leave the final name on contents that never
  // reached the disk.
  if (written && ::fsync(fd.get()) != 0) written = fail(io_error(errno, "flush export"));
  if (written) {
    // Closing can still report a write error, so its result counts before the destination is
    // replaced.
    if (const int err = fd.close_now(); err != 0) written = fail(io_error(err, "close export"));
  }
  if (written && ::rename(temp.c_str(), path.c_str()) != 0) written = fail(io_error(errno, "rename export"));
  if (!written) {
    ::unlink(temp.c_str());
    return written;
  }
  // The new file is already in place here; an error from this step does not bring the old one
  // back.
  return sync_folder(parent);
}

Status export_file_save(const Store& store, const fs::path& path, std::span<const std::uint8_t> bytes,
                        const VaultSession* session) {
  QUILLORY_TRY(export_destination_check(store, path));
  QUILLORY_TRY_ASSIGN(const bool source, store_read_is_import_source(store, file_path_key(path)));
  if (source) return fail(CoreError::invalid_input("Choose a new file outside your import sources."));
  if (session != nullptr) return vault_write_new_file(*session, path, bytes);
  struct stat st {};
  // lstat looks at a link itself instead of its target, so links are refused. A path that does not
  // exist fails the call and goes on as a new file.
  if (::lstat(path.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode))) {
    return fail(CoreError::invalid_input("Choose a regular file."));
  }
  return export_file_write(path, bytes);
}

}  // namespace quillory
