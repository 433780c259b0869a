#include "desktop/app/attachment_scheme.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/attachments/picture_type.h"
#include "core/io/fd_read.h"
#include "core/io/unique_fd.h"
#include "desktop/app/attachment_accessors.h"

namespace quillory::desktop {

namespace {

constexpr std::string_view kScheme = "attachment";

// The whole regular file at `path`, read with as few calls as its size
// allows; none when it cannot be opened or read or is not a regular file.
std::optional<std::vector<std::uint8_t>> read_whole(const std::filesystem::path& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<std::uint64_t>(st.st_size) > kAttachmentMaxBytes) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  if (fd_read_all(fd.get(), static_cast<std::size_t>(st.st_size), kAttachmentMaxBytes, bytes) != FdReadEnd::whole ||
      bytes.size() != static_cast<std::size_t>(st.st_size)) {
    return std::nullopt;  // changed size while it was read
  }
  return bytes;
}

}  // namespace

platform::SchemeAnswer attachment_scheme_answer(AppState* app, const platform::SchemeRequest& request) {
  using platform::SchemeAnswer;
  if (app == nullptr) return SchemeAnswer::not_found();
  const auto hash = platform::scheme_request_path(request, kScheme);
  if (!hash || hash->empty() || hash->find('/') != std::string_view::npos) return SchemeAnswer::not_found();
  auto resolved = state_attachment_resolve(*app, *hash);
  if (!resolved) return SchemeAnswer::not_found();
  auto bytes = read_whole(resolved->file);
  if (!bytes) return SchemeAnswer::not_found();
  return SchemeAnswer::found(std::move(resolved->attachment.mime), std::move(*bytes));
}

}  // namespace quillory::desktop
