#include "desktop/user_path/user_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "core/io/fd_read.h"
#include "core/io/unique_fd.h"

namespace quillory::desktop {

namespace {

// Folders whose entries are devices or live kernel state, not the user's files.
constexpr std::array<std::string_view, 4> kSystemFolders = {"/dev", "/proc", "/sys", "/run"};

bool under(std::string_view path, std::string_view folder) {
  return path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

bool has_control_character(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}


}  // namespace

std::optional<std::filesystem::path> check_user_path(std::string_view text) {
  if (text.empty() || text.size() > kUserPathMaxBytes || text.front() != '/' || has_control_character(text)) {
    return std::nullopt;
  }
  for (auto folder : kSystemFolders) {
    if (under(text, folder)) return std::nullopt;
  }
  const std::string owned(text);
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(owned.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  const std::string_view real(resolved.get());
  for (auto folder : kSystemFolders) {
    if (under(real, folder)) return std::nullopt;
  }
  return std::filesystem::path(std::string(real));
}

std::expected<std::string, UserFileRefusal> read_user_file(std::string_view text, std::uint64_t max_bytes) {
  const auto path = check_user_path(text);
  if (!path) return std::unexpected(UserFileRefusal::path);
  const UniqueFd fd(::open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    return std::unexpected(errno == ELOOP ? UserFileRefusal::not_regular : UserFileRefusal::unreadable);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(UserFileRefusal::unreadable);
  if (!S_ISREG(st.st_mode)) return std::unexpected(UserFileRefusal::not_regular);
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return std::unexpected(UserFileRefusal::too_large);

  // The file may grow after fstat.
  std::string out;
  switch (fd_read_all(fd.get(), static_cast<std::size_t>(st.st_size), static_cast<std::size_t>(max_bytes), out)) {
    case FdReadEnd::whole: return out;
    case FdReadEnd::over_cap: return std::unexpected(UserFileRefusal::too_large);
    case FdReadEnd::failed: break;
  }
  return std::unexpected(UserFileRefusal::unreadable);
}

std::optional<std::filesystem::path> reveal_path_check(std::string_view text) {
  auto path = check_user_path(text);
  if (!path) return std::nullopt;
  struct stat st {};
  if (::lstat(path->c_str(), &st) != 0) return std::nullopt;
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return std::nullopt;
  return path;
}

}  // namespace quillory::desktop
