// Reading a text file the user chose, decoded (text_decode.h). Every failure,
// refused path and overrun is the `import_file` error; no partial text comes
// back.
//
//   auto r = import_read_text_file_bounded(path, 1 << 20);  // r->text, r->encoding
//
// Both readers open the file without following a final link, without
// blocking (a FIFO or a device answers at once) and without taking a
// terminal, and read only a regular file, as fstat on the open descriptor
// sees it. The bounded reader also refuses a relative path and any path with
// a symbolic link on it (the file or any folder above it), checks the size
// before it opens the file, reads at most one byte past the bound (a file
// that grew is refused) and refuses a decoded text longer than the bound.
//
// Threads: no shared state; any thread that may block on the file system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/errors/errors.h"
#include "core/import/text_decode.h"
#include "core/io/unique_fd.h"
#include "core/time/time.h"

namespace quillory {

[[nodiscard]] Result<DecodedText> import_read_text_file_bounded(const std::filesystem::path& path,
                                                                std::uint64_t bound);

// The whole file, up to kImportFileMaxBytes.
[[nodiscard]] Result<DecodedText> import_read_file_text(const std::filesystem::path& path);

// The largest file an import reads: well above the 100 MB files the import
// is built and measured for, and far below a size whose preview (every
// chunk's text handed to the page, and all of it back in the plan) would
// never finish. A larger file is refused by its size alone, before a byte is
// read.
inline constexpr std::uint64_t kImportFileMaxBytes = 256ull * 1024 * 1024;

// A regular file opened as the readers open it, with what fstat said of it;
// `import_file` as well for a file over kImportFileMaxBytes.
struct OpenedTextFile {
  UniqueFd fd;
  std::uint64_t size = 0;
  Timestamp mtime{};  // UTC, whole milliseconds
};
[[nodiscard]] Result<OpenedTextFile> import_open_text_file(const std::filesystem::path& path);

// The opened file from its start to its end, in pieces of at most
// kImportReadPiece bytes, each handed on as it is read; nothing else is
// held. `import_file` when a read fails.
inline constexpr std::size_t kImportReadPiece = 65536;
using FileBytesSink = std::function<void(std::string_view bytes)>;
[[nodiscard]] Status import_read_file_pieces(const OpenedTextFile& file, const FileBytesSink& bytes);

// The opened file's text in pieces, as import_read_file_text decodes it
// whole: one pass over the file tells the encoding (returned), a second
// decodes it and hands the UTF-8 on piece by piece.
using TextPieceSink = std::function<void(std::string_view text)>;
[[nodiscard]] Result<std::string_view> import_stream_file_text(const OpenedTextFile& file, const TextPieceSink& text);

}  // namespace quillory
