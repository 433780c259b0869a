// Reading the text file the user dropped on the capture box.
//
// capture_text_file_read: the path must pass check_user_path and end in
// ".txt" (any letter case), else import_file "Choose a local text file.";
// then a regular file of at most 1,048,576 bytes is read through
// read_user_file (a folder, a larger file or a read failure: import_file
// "Quillory could not read that file.") and decoded: a UTF-8 byte-order mark
// dropped; UTF-16 little- or big-endian by their marks (unpaired surrogates
// become U+FFFD); other valid UTF-8 as it is; anything else as Windows-1252.
//
// Threads: blocks on the file; any thread that may.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "desktop/app/accessors.h"

namespace quillory::desktop {

inline constexpr std::size_t kCaptureFileMaxBytes = 1'048'576;

[[nodiscard]] std::string capture_text_decode(std::string_view bytes);
[[nodiscard]] Answer<std::string> capture_text_file_read(std::string_view path);

}  // namespace quillory::desktop
