// Reading the text file the user dropped on the capture box.
//
// capture_text_file_read: the path must pass check_user_path and end in
// ".txt" (any letter case), else import_file "Choose a local text file.";
// then the file goes through the import's bounded reader and decoder (at most
// 1,048,576 bytes; a byte-order mark, else UTF-8, else Windows-1252). A
// folder, a larger file or a read failure: import_file "Quillory could not
// read that file."
//
// Threads: blocks on the file; any thread that may.
#pragma once

#include <string>
#include <string_view>

#include "desktop/app/accessors.h"

namespace quillory::desktop {

[[nodiscard]] Answer<std::string> capture_text_file_read(std::string_view path);

}  // namespace quillory::desktop
