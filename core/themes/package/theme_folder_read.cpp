// Package folder reading on descriptors: fstatat for the kind rule, openat
// with O_NOFOLLOW|O_NONBLOCK for the read, fstat on what was opened.
#include "core/themes/package/theme_folder_read.h"

#include <cerrno>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/io/fd_read.h"
#include "core/io/unique_fd.h"
#include "core/text/unicode.h"
#include "core/themes/package/theme_manifest_rules.h"

namespace quillory {
namespace {

constexpr std::string_view kCouldNotRead = "A package file could not be read.";
constexpr std::string_view kTooLarge = "A package file exceeds its size limit.";
constexpr std::string_view kReparse = "Theme packages cannot contain reparse points.";
constexpr std::string_view kKinds = "Theme packages must contain regular files and folders.";

CoreError refusal(std::string_view sentence) { return CoreError::invalid_input(std::string(sentence)); }

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// A folder open for reading with the device it lives on.
struct Folder {
  UniqueFd fd;
  dev_t dev = 0;
};

Status kind_of(const struct stat& st, dev_t folder_dev, ThemePathWant want) {
  if (S_ISLNK(st.st_mode) || st.st_dev != folder_dev) return fail(refusal(kReparse));
  const bool good = want == ThemePathWant::folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
  if (!good) return fail(refusal(kKinds));
  return {};
}

Status kind_check_at(const Folder& dir, const std::string& name, ThemePathWant want) {
  struct stat st {};
  if (::fstatat(dir.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(refusal(kCouldNotRead));
  return kind_of(st, dir.dev, want);
}

Result<std::string> read_at(const Folder& dir, const std::string& name, std::size_t limit) {
  QUILLORY_TRY(kind_check_at(dir, name, ThemePathWant::file));
  UniqueFd fd(::openat(dir.fd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.ok()) return fail(refusal(errno == ELOOP ? kReparse : kCouldNotRead));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(refusal(kCouldNotRead));
  // The kind rule again on what was opened: the entry may have changed.
  QUILLORY_TRY(kind_of(st, dir.dev, ThemePathWant::file));
  std::string bytes;
  switch (fd_read_all(fd.get(), st.st_size >= 0 ? static_cast<std::size_t>(st.st_size) : 0, limit, bytes)) {
    case FdReadEnd::whole: return bytes;
    case FdReadEnd::over_cap: return fail(refusal(kTooLarge));
    case FdReadEnd::failed: break;
  }
  return fail(refusal(kCouldNotRead));
}

Result<Folder> open_folder_at(const Folder& parent, const std::string& name, std::string_view listing_error) {
  QUILLORY_TRY(kind_check_at(parent, name, ThemePathWant::folder));
  Folder folder;
  folder.fd = UniqueFd(::openat(parent.fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.fd.ok()) return fail(refusal(errno == ELOOP ? kReparse : listing_error));
  struct stat st {};
  if (::fstat(folder.fd.get(), &st) != 0) return fail(refusal(listing_error));
  QUILLORY_TRY(kind_of(st, parent.dev, ThemePathWant::folder));
  folder.dev = st.st_dev;
  return folder;
}

// The folder that holds `path`, and the entry's own name.
Result<std::pair<Folder, std::string>> open_parent(const std::filesystem::path& path) {
  std::filesystem::path p = path;
  if (!p.has_filename()) p = p.parent_path();
  std::filesystem::path parent = p.parent_path();
  if (parent.empty()) parent = ".";
  Folder folder;
  folder.fd = UniqueFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!folder.fd.ok() || ::fstat(folder.fd.get(), &st) != 0) return fail(refusal(kCouldNotRead));
  folder.dev = st.st_dev;
  return std::pair{std::move(folder), p.filename().string()};
}

// The entry names of a folder in listing order.
Result<std::vector<std::string>> list_folder(const Folder& folder, std::string_view error) {
  const int copy = ::dup(folder.fd.get());
  if (copy < 0) return fail(refusal(error));
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(copy));
  if (!dir) {
    ::close(copy);
    return fail(refusal(error));
  }
  ::rewinddir(dir.get());
  std::vector<std::string> names;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return fail(refusal(error));
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  return names;
}

Status asset_add_at(std::map<std::string, std::string>& assets, std::size_t& total, std::string_view name,
                    const Folder& dir, const std::string& file) {
  if (assets.size() >= kThemeMaxAssets || !theme_asset_name_is_valid(name)) {
    return fail(refusal("Invalid asset path or more than 128 assets."));
  }
  std::size_t limit = name.ends_with(".woff2") ? kThemeMaxFontBytes : kThemeMaxPictureBytes;
  const std::size_t remaining = total > kThemeMaxExpandedBytes ? 0 : kThemeMaxExpandedBytes - total;
  limit = std::min(limit, remaining);
  QUILLORY_TRY_ASSIGN(std::string bytes, read_at(dir, file, limit));
  total += bytes.size();
  assets.insert_or_assign(std::string(name), std::move(bytes));
  return {};
}

}  // namespace

Status theme_path_kind_check(const std::filesystem::path& path, ThemePathWant want) {
  QUILLORY_TRY_ASSIGN(auto parent, open_parent(path));
  return kind_check_at(parent.first, parent.second, want);
}

Result<std::string> theme_package_file_read(const std::filesystem::path& path, std::size_t limit) {
  QUILLORY_TRY_ASSIGN(auto parent, open_parent(path));
  return read_at(parent.first, parent.second, limit);
}

Status theme_asset_add(std::map<std::string, std::string>& assets, std::size_t& total, std::string_view name,
                       const std::filesystem::path& path) {
  QUILLORY_TRY_ASSIGN(auto parent, open_parent(path));
  return asset_add_at(assets, total, name, parent.first, parent.second);
}

Result<ThemePackage> theme_folder_read(const std::filesystem::path& path) {
  QUILLORY_TRY_ASSIGN(auto parent, open_parent(path));
  QUILLORY_TRY_ASSIGN(Folder folder, open_folder_at(parent.first, parent.second, "The theme folder could not be read."));
  ThemePackage package;
  QUILLORY_TRY_ASSIGN(std::string manifest_bytes, read_at(folder, "theme.json", kThemeMaxManifestBytes));
  QUILLORY_TRY_ASSIGN(package.manifest, theme_manifest_parse(manifest_bytes));
  QUILLORY_TRY_ASSIGN(package.css, read_at(folder, "theme.css", kThemeMaxCssBytes));
  if (!text_utf8_valid(package.css)) return fail(refusal("theme.css is not UTF-8 text."));
  std::size_t total = manifest_bytes.size() + package.css.size();
  QUILLORY_TRY_ASSIGN(auto names, list_folder(folder, "The theme folder could not be read."));
  for (const std::string& name : names) {
    if (!text_utf8_valid(name)) return fail(refusal("Invalid package filename."));
    if (name == "theme.json" || name == "theme.css") continue;
    if (name == "preview.png") {
      QUILLORY_TRY(asset_add_at(package.assets, total, name, folder, name));
      continue;
    }
    if (name != "images" && name != "fonts") return fail(refusal("The package contains an unexpected file or folder."));
    QUILLORY_TRY_ASSIGN(Folder sub, open_folder_at(folder, name, "The asset folder could not be read."));
    QUILLORY_TRY_ASSIGN(auto files, list_folder(sub, "The asset folder could not be read."));
    for (const std::string& file : files) {
      if (!text_utf8_valid(file)) return fail(refusal("Invalid asset filename."));
      QUILLORY_TRY(asset_add_at(package.assets, total, name + "/" + file, sub, file));
    }
  }
  return package;
}

}  // namespace quillory
