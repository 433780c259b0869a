// Writing files into theme folders by descriptor: a new file created with
// O_CREAT|O_EXCL|O_NOFOLLOW (never over anything, never through a link) and
// synced, and the replacement of a file through a synced temporary file
// renamed over it, the folder synced after. Blocking file work.
#pragma once

#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/themes/package/theme_folder_fd.h"

namespace quillory {

// "A theme file could not be created." / "A theme file could not be saved."
[[nodiscard]] Status theme_file_write_new_at(const ThemeFolderFd& dir, const std::string& name, std::string_view bytes);

// The start of a temporary file's name: "<prefix><ULID>.tmp".
inline constexpr std::string_view kThemeTemporaryPrefix = ".quillory-export-";

// The temporary ".quillory-export-<ULID>.tmp" beside `name` is written, synced
// and renamed over `name`; any failure (the temporary file deleted) is `error`.
[[nodiscard]] Status theme_file_replace_at(const ThemeFolderFd& dir, const std::string& name, std::string_view bytes,
                                           std::string_view error);

}  // namespace quillory
