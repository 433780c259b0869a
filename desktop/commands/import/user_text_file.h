// Reading a text file the page names by path: the path checks every page path
// passes (user_path.h), then the import's reader and decoder. A refused path
// and every read failure are the `import_file` error.
//
//   Answer<FileText> r = user_text_file_read(path_text, kUserTextFileMaxBytes);
//   Answer<FileText> whole = user_text_file_read(path_text, std::nullopt);
//
// Threads: any blocking-pool thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "desktop/app/accessors.h"
#include "desktop/payloads/answers/import_export_answers.h"

namespace quillory::desktop {

// The most a file read for quick capture may hold, on disk and once decoded.
inline constexpr std::uint64_t kUserTextFileMaxBytes = 1'048'576;

// With a bound, a larger file (or decoded text) is refused; without one the
// whole file is read, as far as the import's own file limit allows.
[[nodiscard]] Answer<FileText> user_text_file_read(std::string_view path_text, std::optional<std::uint64_t> bound);

}  // namespace quillory::desktop
