// Picture files: paths, atomic writes, `.trash` moves and purges, and the file
// steps run after a transaction commits.
#include "core/attachments/attachment_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/attachments/picture_type.h"
#include "core/ids/ulid.h"
#include "core/io/private_folders.h"
#include "core/io/unique_fd.h"

namespace quillory {

namespace fs = std::filesystem;

namespace {

// New pictures are written whole under a temporary name and then renamed to their hash path, so a
// reader of that path never meets a half-written file. Files set aside are renamed into the trash
// and stamped with the current time, and the purge later compares that stamp with its cutoff.
// Writing reports its errors as a Status, while trashing, purging and the steps after a commit
// report only a bool or a count.
constexpr std::string_view kTmp = "tmp";
constexpr std::string_view kTrash = ".trash";

CoreError io_from_errno(int err, std::string_view context) {
  return core_error_from_io(IoError::from_errno(err, context));
}

CoreError io_from_ec(const std::error_code& ec, std::string_view context) {
  return core_error_from_io(IoError::from_error_code(ec, context));
}

// A name that stays one entry inside the folder it is joined to.
bool plain_file_name(std::string_view name) {
  // An embedded NUL is refused because it would cut the name short once the path is handed over as
  // a C string.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}


Status write_all_and_sync(const fs::path& path, std::span<const std::uint8_t> bytes) {
  // O_EXCL makes an existing file of that name an error instead of overwriting it, and the 0600
  // mode stays with the file through the later rename.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) return fail(io_from_errno(errno, "could not create a picture file"));
  std::size_t done = 0;
  // One write may take fewer bytes than asked: if 6 of 10 go out, the next call starts at offset 6
  // with 4 left. Empty input skips the loop and leaves an empty file.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(io_from_errno(errno, "could not write a picture file"));
    }
    done += static_cast<std::size_t>(n);
  }
  // The flush must come before the caller's rename, or a power cut could leave the final name on a
  // file whose bytes never reached the disk.
  if (::fsync(fd.get()) != 0) return fail(io_from_errno(errno, "could not flush a picture file"));
  // Closed by hand because close can still report a write error, which must stop the rename.
  if (int err = fd.close_now(); err != 0) return fail(io_from_errno(err, "could not close a picture file"));
  return {};
}

}  // namespace

fs::path attachments_dir_of(const fs::path& data_dir) { return data_dir / "attachments"; }

Result<fs::path> attachment_file_path(const fs::path& attachments_dir, std::string_view hash) {
  if (!attachment_hash_valid(hash)) return fail(CoreError::not_found());
  // A hash starting with "ab12" lands in the folder "ab" under its full name.
  return attachments_dir / std::string(hash.substr(0, 2)) / std::string(hash);
}

Status attachment_write_file(const fs::path& attachments_dir, std::string_view hash,
                             std::span<const std::uint8_t> bytes) {
  QUILLORY_TRY_ASSIGN(auto target, attachment_file_path(attachments_dir, hash));
  std::error_code ec;
  const fs::path tmp_dir = attachments_dir / kTmp;
  if (const int err = make_private_folders(tmp_dir)) {
    return fail(io_from_ec(std::error_code(err, std::generic_category()),
                           "could not make the pictures' temporary folder"));
  }
  QUILLORY_TRY_ASSIGN(auto name, new_ulid_at(time_now_ms()));
  const fs::path tmp = tmp_dir / name;

  auto written = write_all_and_sync(tmp, bytes);
  if (!written) {
    // The removal's own result is dropped; the caller gets the write error.
    fs::remove(tmp, ec);
    return written;
  }
  if (const int err = make_private_folders(target.parent_path())) {
    ec = std::error_code(err, std::generic_category());
  } else {
    fs::rename(tmp, target, ec);
  }
  // A failed folder and a failed rename both arrive here through ec, so one branch cleans up for
  // both. The cleanup uses its own code to keep the first error.
  if (ec) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return fail(io_from_ec(ec, "could not put a picture file in place"));
  }
  return {};
}

bool attachment_move_to_trash(const fs::path& attachments_dir, const fs::path& file, std::string_view name) {
  if (!plain_file_name(name)) return false;
  std::error_code ec;
  (void)fs::symlink_status(file, ec);
  if (ec) return false;
  const fs::path trash = attachments_dir / kTrash;
  if (make_private_folders(trash) != 0) return false;
  const fs::path moved = trash / std::string(name);
  fs::rename(file, moved, ec);
  if (ec) return false;
  // The purge counts thirty days from the move, not from the file's own age.
  (void)::utimensat(AT_FDCWD, moved.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
  return true;
}

bool attachment_forget_trash_copy(const fs::path& attachments_dir, std::string_view hash) {
  if (!attachment_hash_valid(hash)) return false;
  std::error_code ec;
  return fs::remove(attachments_dir / kTrash / std::string(hash), ec);
}

bool file_removal_blocked(const fs::path& path) {
  struct stat st {};
  // Only ENOENT counts as removable; another failure, such as a folder that may not be searched,
  // counts as blocked.
  if (::lstat(path.c_str(), &st) != 0) return errno != ENOENT;
  if (S_ISDIR(st.st_mode)) return true;
  // A bare file name has an empty parent, which stands for the current folder.
  const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  return ::faccessat(AT_FDCWD, parent.c_str(), W_OK | X_OK, AT_EACCESS) != 0;
}

std::optional<Timestamp> file_modified_at(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  using namespace std::chrono;
  // Nanoseconds are cut down to whole milliseconds: 5 s and 1,999,999 ns give 5,001 ms.
  auto since_epoch = seconds(st.st_mtim.tv_sec) + duration_cast<milliseconds>(nanoseconds(st.st_mtim.tv_nsec));
  return Timestamp(duration_cast<milliseconds>(since_epoch));
}

std::uint32_t attachments_purge_trash(const fs::path& attachments_dir, Timestamp cutoff) {
  std::uint32_t purged = 0;
  std::error_code ec;
  fs::directory_iterator it(attachments_dir / kTrash, ec);
  if (ec) return 0;
  // Paths are gathered first and deleted afterwards, so the folder does not change under the
  // iterator.
  std::vector<fs::path> old;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    auto modified = file_modified_at(it->path());
    // An entry stamped exactly at the cutoff stays, as does one whose time cannot be read.
    if (modified && *modified < cutoff) old.push_back(it->path());
  }
  for (const auto& p : old) {
    std::error_code removed_ec;
    // On failure remove_all returns the largest unsigned value, which is above 0, so the error
    // code has to be checked too. A folder holding several files still counts as one.
    if (fs::remove_all(p, removed_ec) > 0 && !removed_ec) ++purged;
  }
  return purged;
}

PictureFileWorkDone picture_file_work_apply(const PictureFileWork& work) {
  PictureFileWorkDone done;
  for (const auto& p : work.remove) {
    std::error_code ec;
    // A file already gone returns false without an error, so it is not counted, and the remaining
    // steps still run.
    if (fs::remove(p, ec)) ++done.removed;
  }
  for (const auto& m : work.trash) {
    if (attachment_move_to_trash(m.attachments_dir, m.file, m.name)) ++done.trashed;
  }
  return done;
}

}  // namespace quillory
