// The safety check every theme folder tree passes before it is moved aside or
// deleted, and the checked deletion. Both work relative to folder descriptors
// (fstatat without following links, openat with O_NOFOLLOW, unlinkat), so a
// link put in after the check is removed as a link, never followed.
// Blocking file work.
#pragma once

#include <filesystem>
#include <string>

#include "core/errors/errors.h"
#include "core/themes/package/theme_folder_fd.h"

namespace quillory {

inline constexpr std::size_t kThemeTreeMaxEntries = 132;
inline constexpr int kThemeTreeMaxDepth = 5;

// The folder `name` below `parent`: at most 132 entries in all, folders at
// most four levels below it, nothing but real folders and regular files.
[[nodiscard]] Status theme_tree_check_at(const ThemeFolderFd& parent, const std::string& name);

// theme_tree_check_at, then the whole tree deleted; the parent is synced.
[[nodiscard]] Status theme_tree_remove_at(const ThemeFolderFd& parent, const std::string& name);

[[nodiscard]] Status theme_tree_check(const std::filesystem::path& folder);
[[nodiscard]] Status theme_tree_remove(const std::filesystem::path& folder);

}  // namespace quillory
