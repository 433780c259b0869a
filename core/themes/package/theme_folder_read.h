// Reading a theme package folder within its byte limits and file-kind rules.
// Every file is opened relative to its folder's descriptor without following
// links and checked on the opened descriptor, so the kind that passed is the
// kind read; a FIFO or device is refused before any read and never blocks.
// A symbolic link or a mount point (an entry on another device than its
// folder) counts as a reparse point. Blocking file work: call from a worker.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/themes/package/theme_folder_fd.h"
#include "core/themes/package/theme_package.h"

namespace quillory {

// The file-kind rule for one path (its own attributes, links not followed).
[[nodiscard]] Status theme_path_kind_check(const std::filesystem::path& path, ThemePathWant want);

// The whole file when it holds at most `limit` bytes (never reads more than
// limit + 1).
[[nodiscard]] Result<std::string> theme_package_file_read(const std::filesystem::path& path, std::size_t limit);

// The same for the file `name` directly below an open folder: the kind rule
// on the entry and again on what was opened, O_NOFOLLOW.
[[nodiscard]] Result<std::string> theme_file_read_at(const ThemeFolderFd& dir, const std::string& name,
                                                     std::size_t limit);

// Checks the name and the count, reads the asset within what remains of the
// expanded-size budget and adds it, growing `total`.
[[nodiscard]] Status theme_asset_add(std::map<std::string, std::string>& assets, std::size_t& total,
                                     std::string_view name, const std::filesystem::path& path);

// The package in the folder: manifest parsed and checked, theme.css as UTF-8
// text, every asset read.
[[nodiscard]] Result<ThemePackage> theme_folder_read(const std::filesystem::path& folder);

}  // namespace quillory
