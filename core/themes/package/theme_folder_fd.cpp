// Theme folders by descriptor: fstatat(AT_SYMLINK_NOFOLLOW) for the kind
// rule, openat(O_DIRECTORY|O_NOFOLLOW) and fstat on what was opened.
#include "core/themes/package/theme_folder_fd.h"

#include <cerrno>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace quillory {
namespace {

// Closing the stream also closes the descriptor it was opened on.
struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

CoreError theme_refusal(std::string_view sentence) { return CoreError::invalid_input(std::string(sentence)); }

Status theme_kind_of(const struct stat& st, dev_t folder_dev, ThemePathWant want) {
  // Links and foreign devices are tested before the kind, so a mounted folder is reported as a
  // reparse point even where a folder is wanted.
  if (S_ISLNK(st.st_mode) || st.st_dev != folder_dev) return fail(theme_refusal(kThemeReparse));
  const bool good = want == ThemePathWant::folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
  if (!good) return fail(theme_refusal(kThemeKinds));
  return {};
}

Status theme_kind_check_at(const ThemeFolderFd& dir, const std::string& name, ThemePathWant want) {
  struct stat st {};
  if (::fstatat(dir.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return fail(theme_refusal(kThemeCouldNotRead));
  }
  return theme_kind_of(st, dir.dev, want);
}

Result<ThemeFolderFd> theme_folder_open_at(const ThemeFolderFd& parent, const std::string& name,
                                           std::string_view error) {
  QUILLORY_TRY(theme_kind_check_at(parent, name, ThemePathWant::folder));
  ThemeFolderFd folder;
  folder.fd = UniqueFd(::openat(parent.fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // ELOOP is the answer for a symbolic link under O_NOFOLLOW, so a link that replaced the folder
  // after the check gets the reparse sentence.
  if (!folder.fd.ok()) return fail(theme_refusal(errno == ELOOP ? kThemeReparse : error));
  struct stat st {};
  if (::fstat(folder.fd.get(), &st) != 0) return fail(theme_refusal(error));
  // The device is compared with the parent's, so a folder that passes hands the same device on to
  // whatever is opened below it.
  QUILLORY_TRY(theme_kind_of(st, parent.dev, ThemePathWant::folder));
  folder.dev = st.st_dev;
  return folder;
}

Result<std::pair<ThemeFolderFd, std::string>> theme_parent_open(const std::filesystem::path& path) {
  std::filesystem::path p = path;
  // A path with a trailing slash has no filename: "themes/ink/" becomes "themes/ink", which then
  // splits into "themes" and "ink".
  if (!p.has_filename()) p = p.parent_path();
  std::filesystem::path parent = p.parent_path();
  // A bare name such as "ink" has an empty parent, which open would refuse.
  if (parent.empty()) parent = ".";
  ThemeFolderFd folder;
  // Links on the way to the parent are followed here. The rule against links starts with the entry
  // itself, which the callers check.
  folder.fd = UniqueFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!folder.fd.ok() || ::fstat(folder.fd.get(), &st) != 0) return fail(theme_refusal(kThemeCouldNotRead));
  folder.dev = st.st_dev;
  return std::pair{std::move(folder), p.filename().string()};
}

Result<std::vector<std::string>> theme_folder_names(const ThemeFolderFd& folder, std::string_view error) {
  // fdopendir takes over the descriptor it is given, so it gets a copy and folder.fd stays open
  // for later openat calls. The copy shares its read position with the original, hence the rewind
  // before listing.
  const int copy = ::dup(folder.fd.get());
  if (copy < 0) return fail(theme_refusal(error));
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(copy));
  if (!dir) {
    ::close(copy);
    return fail(theme_refusal(error));
  }
  ::rewinddir(dir.get());
  std::vector<std::string> names;
  while (true) {
    // readdir returns null both at the end and on an error. Only errno tells them apart, so it is
    // cleared before every call.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return fail(theme_refusal(error));
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  return names;
}

}  // namespace quillory
