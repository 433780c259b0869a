#include "desktop/user_path/user_path.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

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

// U+0080 to U+009F, written in UTF-8 as C2 80 to C2 9F.
bool has_c1_control(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if (lead == 0xc2 && next >= 0x80 && next <= 0x9f) return true;
  }
  return false;
}

// The user's login name, for the removable drives under /run/media.
std::string user_name(uid_t uid) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  return found->pw_name;
}

bool refused_place(std::string_view path) {
  static const uid_t uid = ::getuid();
  static const std::string name = user_name(uid);
  return user_path_in_system_folder(path, uid, name);
}

// "." and ".." taken out and repeated and trailing slashes dropped, on the
// text alone.
std::filesystem::path user_path_lexical(std::string_view text) {
  std::string out = std::filesystem::path(text).lexically_normal().native();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return std::filesystem::path(std::move(out));
}

}  // namespace

bool user_path_in_system_folder(std::string_view path, uid_t uid, std::string_view user) {
  const std::string runtime = "/run/user/" + std::to_string(uid);
  if (under(path, runtime + "/gvfs") || under(path, runtime + "/doc")) return false;
  if (!user.empty() && user.find('/') == std::string_view::npos && under(path, "/run/media/" + std::string(user))) {
    return false;
  }
  return std::ranges::any_of(kSystemFolders, [&](std::string_view folder) { return under(path, folder); });
}

bool user_path_text_allowed(std::string_view text) {
  return !text.empty() && text.size() <= kUserPathMaxBytes && text.front() == '/' && !has_control_character(text) &&
         !refused_place(text);
}

std::optional<std::filesystem::path> check_user_path(std::string_view text) {
  if (!user_path_text_allowed(text)) return std::nullopt;
  std::filesystem::path lexical = user_path_lexical(text);
  if (refused_place(lexical.native())) return std::nullopt;
  // The answer is what the caller touches, so that is the path whose links
  // are followed here: it must exist, and lead nowhere under a system folder.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(lexical.c_str(), nullptr), &std::free);
  if (!resolved || refused_place(resolved.get())) return std::nullopt;
  return lexical;
}

std::optional<std::filesystem::path> check_user_path_resolved(std::string_view text) {
  const auto checked = check_user_path(text);
  if (!checked) return std::nullopt;
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(checked->c_str(), nullptr), &std::free);
  if (!resolved || refused_place(resolved.get())) return std::nullopt;
  return std::filesystem::path(std::string(resolved.get()));
}

bool path_has_txt_extension(const std::filesystem::path& path) {
  const std::string ext = path.extension().string();
  return ext.size() == 4 && ext[0] == '.' && (ext[1] | 0x20) == 't' && (ext[2] | 0x20) == 'x' && (ext[3] | 0x20) == 't';
}

std::expected<std::string, UserFileRefusal> read_user_file(std::string_view text, std::uint64_t max_bytes) {
  // Opened where the links lead now; a link put in its place later is refused.
  const auto path = check_user_path_resolved(text);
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
  if (has_c1_control(text)) return std::nullopt;
  // Shown where it is: resolved on disk, and the resolved path checked too.
  auto path = check_user_path_resolved(text);
  if (!path) return std::nullopt;
  struct stat st {};
  if (::lstat(path->c_str(), &st) != 0) return std::nullopt;
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return std::nullopt;
  return path;
}

}  // namespace quillory::desktop
