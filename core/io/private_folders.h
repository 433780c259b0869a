// Making a folder that only its owner may open: every folder of the path that
// is missing is made with mode 0700 (the umask can only narrow it), from the
// top down; folders that exist keep their mode. A data folder that was
// deleted while the program ran so comes back as private as it was made.
//
//   if (int err = make_private_folders(themes_dir)) { ... errno err ... }
//
// Blocking file-system calls; any thread.
#pragma once

#include <filesystem>

namespace quillory {

// 0 when `dir` is a folder afterwards (also when it already was), else the
// errno of the step that failed (ENOTDIR when something else is in the way).
[[nodiscard]] int make_private_folders(const std::filesystem::path& dir);

}  // namespace quillory
