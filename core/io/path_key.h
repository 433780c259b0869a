// The identity of a file path as import, text export and the backup mirror
// compare and store it: the canonical path (links followed) when it resolves,
// else the path as given, with bytes that are not UTF-8 shown as U+FFFD. Letter
// case is kept: Linux file systems tell "Notes.txt" from "notes.txt". A path
// through a link and the path of its target share one key.
//
// Never fails. Any thread that may touch the file system.
#pragma once

#include <filesystem>
#include <string>

namespace quillory {

[[nodiscard]] std::string file_path_key(const std::filesystem::path& path);

}  // namespace quillory
