/*
 * Decides whether an export may go to a path, then puts the bytes there. A save first refuses
 * protected folders, then import sources, and then splits: with a session the Vault's own writer
 * takes over, without one the file is replaced through a temporary file. Folder checks compare
 * path keys, so both sides must pass through file_path_key before they meet.
 */
#include "core/export/export_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/backup/backup_settings_ops.h"
#include "core/ids/ulid.h"
#include "core/io/path_key.h"
#include "core/io/unique_fd.h"
#include "core/settings/settings_reads.h"
#include "core/store/notes/import_file_reads.h"
#include "core/time/time.h"
#include "core/vault/vault_export_file.h"

namespace quillory {

namespace {

CoreError io_failure(int err, std::string_view what) { return CoreError::io(IoError::from_errno(err, what)); }

// Whether `key` is `folder_key` or lies below it, component by component.
bool inside(std::string_view key, std::string_view folder_key) {
  // Has to come first, because back() on an empty view is undefined.
  if (folder_key.empty()) return false;
  if (key == folder_key) return true;
  // A folder key such as "/" brings its own slash, so the prefix alone decides.
  if (folder_key.back() == '/') return key.starts_with(folder_key);
  // The slash after the prefix keeps "/data-old/x" from counting as inside "/data".
  return key.size() > folder_key.size() && key.starts_with(folder_key) && key[folder_key.size()] == '/';
}

// write may take fewer bytes than offered, so the loop goes on from `done`; an interrupted call
// wrote nothing and is repeated.
Status write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(io_failure(errno, "writing the export"));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// Flushes the folder entry the rename changed. Failure is ignored, since the new file is already
// in place by then.
void sync_folder(const std::filesystem::path& folder) {
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.ok()) (void)::fsync(fd.get());
}

}  // namespace

Status export_destination_check(const Store& store, const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path();
  // "notes.md" has no parent and asks for a location; "/tmp/" has a parent but no file name and is
  // not_found.
  if (parent.empty() || !path.has_filename()) {
    if (parent.empty()) return fail(CoreError::invalid_input("Choose a file location."));
    return fail(CoreError::not_found());
  }
  std::error_code ec;
  // Resolves links in the folder, so a link leading into the data folder is judged by where it
  // ends. The file name is added afterwards because the file need not exist yet, but the folder
  // must.
  const std::filesystem::path real_parent = std::filesystem::canonical(parent, ec);
  if (ec) return fail(CoreError::io(IoError::from_error_code(ec, "resolving the export folder")));
  const std::string candidate = file_path_key(real_parent / path.filename());

  std::vector<std::string> protected_keys = {file_path_key(store.data_dir())};
  QUILLORY_TRY_ASSIGN(const BackupSettings settings, store_read_backup_settings(store));
  if (settings.mirror_folder) {
    protected_keys.push_back(file_path_key(backup_mirror_folder_name(store.data_dir(), *settings.mirror_folder)));
  }
  for (const std::string& folder : protected_keys) {
    if (inside(candidate, folder)) {
      return fail(CoreError::invalid_input("Choose a destination outside Quillory data and backup folders."));
    }
  }
  return {};
}

Status export_file_write(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path parent = path.parent_path();
  if (parent.empty()) return fail(CoreError::invalid_input("Choose a file location."));
  QUILLORY_TRY_ASSIGN(const std::string id, new_ulid_at(time_now_ms()));
  // Sits in the destination's folder because rename can't cross file systems.
  const std::filesystem::path temp = parent / (".quillory-export-" + id + ".tmp");
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.ok()) return fail(io_failure(errno, "creating the export's temporary file"));
  // Gathers the steps that can fail once the temporary file exists, so that one unlink below
  // serves them all. The order matters: data is flushed and the descriptor closed, with both
  // errors seen, before the rename exposes the file under its final name.
  auto finish = [&]() -> Status {
    QUILLORY_TRY(write_all(fd.get(), bytes));
    if (::fsync(fd.get()) != 0) return fail(io_failure(errno, "flushing the export"));
    if (const int err = fd.close_now(); err != 0) return fail(io_failure(err, "closing the export"));
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail(io_failure(errno, "renaming the export"));
    return {};
  };
  if (auto done = finish(); !done) {
    (void)::unlink(temp.c_str());
    return done;
  }
  sync_folder(parent);
  return {};
}

Status export_file_save(const Store& store, const std::filesystem::path& path, std::string_view bytes,
                        const VaultSession* session) {
  QUILLORY_TRY(export_destination_check(store, path));
  QUILLORY_TRY_ASSIGN(const bool source, store_read_is_import_source(store, file_path_key(path)));
  if (source) return fail(CoreError::invalid_input("Choose a new file outside your import sources."));
  if (session != nullptr) {
    return vault_write_new_file(*session, path,
                                std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }
  // lstat looks at a link itself and not at its target. A failing lstat, as for a path that
  // doesn't exist yet, lets the write go ahead.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode))) {
    return fail(CoreError::invalid_input("Choose a regular file."));
  }
  return export_file_write(path, bytes);
}

}  // namespace quillory
