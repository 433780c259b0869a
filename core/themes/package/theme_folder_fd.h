// Folders of the themes area held by descriptor: the file-kind rule applied
// without following links, a folder opened below its parent, the parent of a
// path, and a folder's entry names. Every theme file operation works relative
// to these descriptors, so a link put in after a check is never followed.
// A symbolic link or a mount point (an entry on another device than its
// folder) counts as a reparse point. Blocking file work: call from a worker.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "core/errors/errors.h"
#include "core/io/unique_fd.h"

namespace quillory {

inline constexpr std::string_view kThemeCouldNotRead = "A package file could not be read.";
inline constexpr std::string_view kThemeReparse = "Theme packages cannot contain reparse points.";
inline constexpr std::string_view kThemeKinds = "Theme packages must contain regular files and folders.";

enum class ThemePathWant : bool { file, folder };

// A theme failure: the user sentence, carried as an invalid_input detail.
[[nodiscard]] CoreError theme_refusal(std::string_view sentence);

// A folder open for reading with the device it lives on.
struct ThemeFolderFd {
  UniqueFd fd;
  dev_t dev = 0;
};

// The kind rule on attributes read without following links.
[[nodiscard]] Status theme_kind_of(const struct stat& st, dev_t folder_dev, ThemePathWant want);
[[nodiscard]] Status theme_kind_check_at(const ThemeFolderFd& dir, const std::string& name, ThemePathWant want);

// The folder `name` below `parent`, checked before and after it is opened
// (O_DIRECTORY|O_NOFOLLOW); `error` when it cannot be opened.
[[nodiscard]] Result<ThemeFolderFd> theme_folder_open_at(const ThemeFolderFd& parent, const std::string& name,
                                                         std::string_view error);

// The folder that holds `path`, and the entry's own name.
[[nodiscard]] Result<std::pair<ThemeFolderFd, std::string>> theme_parent_open(const std::filesystem::path& path);

// The entry names of a folder in listing order ("." and ".." left out).
[[nodiscard]] Result<std::vector<std::string>> theme_folder_names(const ThemeFolderFd& folder,
                                                                  std::string_view error);

}  // namespace quillory
