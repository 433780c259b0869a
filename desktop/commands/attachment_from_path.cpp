/*
 * Takes the text a file dialog answered to a stored attachment. The text becomes a local path,
 * passes the path check and is looked at by name; then read_picture opens the checked path and
 * looks again at what it really opened, since another file may have taken the name in between. The
 * bytes reach the store only when each step has passed, and the first refusal or system error ends
 * the call.
 */
#include "desktop/commands/attachment_from_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/attachments/picture_type.h"
#include "core/io/fd_read.h"
#include "core/io/unique_fd.h"
#include "desktop/app/attachment_accessors.h"
#include "desktop/app/dialog_path.h"
#include "desktop/user_path/user_path.h"

namespace quillory::desktop {

namespace {

constexpr std::string_view kNotAFile = "a picture has to be a file";
constexpr std::string_view kNotLocal = "a picture has to be a file on a drive or a file share";
constexpr std::string_view kTooLarge = "a picture is over the size limit";

CommandError refused(std::string_view detail) {
  return command_error_from_core(CoreError::invalid_input(std::string(detail)));
}

CommandError io_failure(int err, std::string_view context) {
  return command_error_from_core(CoreError::io(IoError::from_errno(err, context)));
}

// The file's bytes, never reading past kAttachmentMaxBytes + 1.
Answer<std::vector<std::uint8_t>> read_picture(const std::filesystem::path& path) {
  // O_NONBLOCK: a FIFO swapped in after the look cannot hold the thread.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.ok()) {
    // With O_NOFOLLOW, open fails with ELOOP when the last part of the path is a link, so a link
    // put there after the look gets the same refusal as one found by it.
    if (errno == ELOOP) return std::unexpected(refused(kNotAFile));
    return std::unexpected(io_failure(errno, "open the picture"));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(io_failure(errno, "look at the picture"));
  // Asked of the open descriptor, not the name, so the answer holds for the very file that is read
  // below.
  if (!S_ISREG(st.st_mode)) return std::unexpected(refused(kNotAFile));
  std::vector<std::uint8_t> bytes;
  // A negative size becomes 0, because the cast to an unsigned type would turn -1 into a huge
  // number.
  const auto size = static_cast<std::size_t>(st.st_size < 0 ? 0 : st.st_size);
  switch (fd_read_all(fd.get(), size, kAttachmentMaxBytes, bytes)) {
    case FdReadEnd::whole: return bytes;
    case FdReadEnd::over_cap: return std::unexpected(refused(kTooLarge));
    case FdReadEnd::failed: break;
  }
  // errno is read while the return value is built, before fd's destructor closes the file and
  // could change it.
  return std::unexpected(io_failure(errno, "read the picture"));
}

}  // namespace

Answer<std::optional<Attachment>> attachment_add_from_path(const std::optional<std::string>& answer,
                                                           AppState& app) {
  if (!answer) return std::nullopt;
  const auto local = dialog_path_to_local(*answer);
  if (!local) return std::unexpected(refused(kNotAFile));
  const auto checked = check_user_path(*local);
  if (!checked) return std::unexpected(refused(kNotLocal));
  // The chosen name itself, not what a link there points to.
  struct stat own {};
  if (::lstat(local->c_str(), &own) != 0) return std::unexpected(io_failure(errno, "look at the picture"));
  if (!S_ISREG(own.st_mode)) return std::unexpected(refused(kNotAFile));
  auto bytes = read_picture(*checked);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto added = state_attachment_add(app, *bytes);
  if (!added) return std::unexpected(std::move(added.error()));
  return std::optional<Attachment>(std::move(*added));
}

}  // namespace quillory::desktop
