#include "core/vault/vault_export_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace quillory {

namespace {

CoreError io_error(int err, const std::filesystem::path& path) {
  return CoreError::io(IoError::from_errno(err, path.string()));
}

// Removes the partial file; its own failure is not the answer.
Status abandon(int fd, const std::filesystem::path& path, int err) {
  ::close(fd);
  ::unlink(path.c_str());
  return fail(io_error(err, path));
}

Status write_all(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail(io_error(errno, path));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(fd, path, errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return abandon(fd, path, errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(path.c_str());
    return fail(io_error(err, path));
  }
  // The new name must survive a crash as well as the bytes.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace

Status vault_write_new_file(const VaultSession& session, const std::filesystem::path& path,
                            std::span<const std::uint8_t> bytes) {
  // The key is not used: holding its slot is what keeps a lock from finishing
  // while opened text is still being written.
  return vault_session_with_key(session, [&](std::span<const std::uint8_t>) { return write_all(path, bytes); });
}

}  // namespace quillory
