// Package folder reading on descriptors: fstatat for the kind rule, openat
// with O_NOFOLLOW|O_NONBLOCK for the read, fstat on what was opened.
#include "core/themes/package/theme_folder_read.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/io/fd_read.h"
#include "core/io/unique_fd.h"
#include "core/text/unicode.h"
#include "core/themes/package/theme_folder_fd.h"
#include "core/themes/package/theme_manifest_rules.h"

namespace quillory {
namespace {

constexpr std::string_view kCouldNotRead = kThemeCouldNotRead;
constexpr std::string_view kTooLarge = "A package file exceeds its size limit.";
constexpr std::string_view kReparse = kThemeReparse;

CoreError refusal(std::string_view sentence) { return theme_refusal(sentence); }

using Folder = ThemeFolderFd;

}  // namespace

Result<std::string> theme_file_read_at(const ThemeFolderFd& dir, const std::string& name, std::size_t limit) {
  // Checking the entry first means a FIFO or device is normally refused without being opened at
  // all.
  QUILLORY_TRY(theme_kind_check_at(dir, name, ThemePathWant::file));
  // Should the entry turn into a FIFO after the check, O_NONBLOCK keeps the open from waiting for
  // a writer, and O_NOCTTY keeps a terminal from becoming the controlling one.
  UniqueFd fd(::openat(dir.fd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.ok()) return fail(refusal(errno == ELOOP ? kReparse : kCouldNotRead));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(refusal(kCouldNotRead));
  // The kind rule again on what was opened: the entry may have changed.
  QUILLORY_TRY(theme_kind_of(st, dir.dev, ThemePathWant::file));
  std::string bytes;
  // A negative size is passed as 0, because the cast would turn it into a huge number.
  switch (fd_read_all(fd.get(), st.st_size >= 0 ? static_cast<std::size_t>(st.st_size) : 0, limit, bytes)) {
    case FdReadEnd::whole: return bytes;
    case FdReadEnd::over_cap: return fail(refusal(kTooLarge));
    case FdReadEnd::failed: break;
  }
  return fail(refusal(kCouldNotRead));
}

namespace {

Status asset_add_at(std::map<std::string, std::string>& assets, std::size_t& total, std::string_view name,
                    const Folder& dir, const std::string& file) {
  // Name and count are settled before the file is touched. The count is taken before adding, so
  // the 128th asset arrives with 127 in the map and passes, and the next one is refused.
  if (assets.size() >= kThemeMaxAssets || !theme_asset_name_is_valid(name)) {
    return fail(refusal("Invalid asset path or more than 128 assets."));
  }
  std::size_t limit = name.ends_with(".woff2") ? kThemeMaxFontBytes : kThemeMaxPictureBytes;
  // Both values are unsigned, so a total already past the budget must give 0 and not wrap into a
  // huge allowance.
  const std::size_t remaining = total > kThemeMaxExpandedBytes ? 0 : kThemeMaxExpandedBytes - total;
  // The tighter of the two limits wins. With 31 MiB of the 32 MiB budget used, a picture may hold
  // 1 MiB at most, although its own limit is 8 MiB.
  limit = std::min(limit, remaining);
  QUILLORY_TRY_ASSIGN(std::string bytes, theme_file_read_at(dir, file, limit));
  // The total grows only after a successful read, so a refused asset leaves both the map and the
  // total as they were.
  total += bytes.size();
  assets.insert_or_assign(std::string(name), std::move(bytes));
  return {};
}

}  // namespace

Status theme_path_kind_check(const std::filesystem::path& path, ThemePathWant want) {
  // The entry is looked up from its parent's descriptor and is not opened itself.
  QUILLORY_TRY_ASSIGN(auto parent, theme_parent_open(path));
  return theme_kind_check_at(parent.first, parent.second, want);
}

Result<std::string> theme_package_file_read(const std::filesystem::path& path, std::size_t limit) {
  QUILLORY_TRY_ASSIGN(auto parent, theme_parent_open(path));
  return theme_file_read_at(parent.first, parent.second, limit);
}

Status theme_asset_add(std::map<std::string, std::string>& assets, std::size_t& total, std::string_view name,
                       const std::filesystem::path& path) {
  QUILLORY_TRY_ASSIGN(auto parent, theme_parent_open(path));
  return asset_add_at(assets, total, name, parent.first, parent.second);
}

Result<ThemePackage> theme_folder_read(const std::filesystem::path& path) {
  QUILLORY_TRY_ASSIGN(auto parent, theme_parent_open(path));
  // The theme folder goes through the same check as its subfolders, so a link to a theme folder is
  // refused too.
  QUILLORY_TRY_ASSIGN(Folder folder, theme_folder_open_at(parent.first, parent.second, "The theme folder could not be read."));
  ThemePackage package;
  QUILLORY_TRY_ASSIGN(std::string manifest_bytes, theme_file_read_at(folder, "theme.json", kThemeMaxManifestBytes));
  QUILLORY_TRY_ASSIGN(package.manifest, theme_manifest_parse(manifest_bytes));
  QUILLORY_TRY_ASSIGN(package.css, theme_file_read_at(folder, "theme.css", kThemeMaxCssBytes));
  if (!text_utf8_valid(package.css)) return fail(refusal("theme.css is not UTF-8 text."));
  // Manifest and sheet count towards the expanded size, so the assets share only what these two
  // leave over.
  std::size_t total = manifest_bytes.size() + package.css.size();
  QUILLORY_TRY_ASSIGN(auto names, theme_folder_names(folder, "The theme folder could not be read."));
  // The first refusal ends the reading. Names come in the file system's order, so when several
  // entries are bad, which sentence is returned can vary.
  for (const std::string& name : names) {
    if (!text_utf8_valid(name)) return fail(refusal("Invalid package filename."));
    if (name == "theme.json" || name == "theme.css") continue;
    if (name == "preview.png") {
      QUILLORY_TRY(asset_add_at(package.assets, total, name, folder, name));
      continue;
    }
    // The comparison is exact, so "Theme.json" or "Images" ends here. A plain file called "images"
    // passes this line and is refused when it is opened as a folder.
    if (name != "images" && name != "fonts") return fail(refusal("The package contains an unexpected file or folder."));
    QUILLORY_TRY_ASSIGN(Folder sub, theme_folder_open_at(folder, name, "The asset folder could not be read."));
    QUILLORY_TRY_ASSIGN(auto files, theme_folder_names(sub, "The asset folder could not be read."));
    for (const std::string& file : files) {
      if (!text_utf8_valid(file)) return fail(refusal("Invalid asset filename."));
      // The joined name serves the name rule and the map key, while the bare name is opened
      // relative to the subfolder. A folder "images/a" fails the name rule, whereas a folder
      // "images/a.png" passes it and fails the kind check.
      QUILLORY_TRY(asset_add_at(package.assets, total, name + "/" + file, sub, file));
    }
  }
  return package;
}

}  // namespace quillory
