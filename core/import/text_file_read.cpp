/*
 * Turns a file's bytes into decoded text, either whole or in pieces handed to a sink. Both ways go
 * through import_open_text_file, and later steps read the descriptor it returns, not the path.
 * Whole reads advance that descriptor's offset; piece reads keep their own, so they can be
 * repeated on one opened file.
 */
#include "core/import/text_file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <limits>
#include <string>

#include "core/io/fd_read.h"

namespace quillory {

namespace {

CoreError refused() { return CoreError(ErrorCode::import_file); }

// The path itself and every folder above it, as they stand: no link anywhere.
bool no_link_on_the_way(const std::filesystem::path& path) {
  // A relative path such as "a.txt" would run out of parents without the folders above the working
  // directory being looked at.
  if (!path.is_absolute()) return false;
  std::filesystem::path at = path;
  for (;;) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
    const std::filesystem::path up = at.parent_path();
    if (up == at || up.empty()) return true;
    at = up;
  }
}

Result<std::string> read_to_end(const OpenedTextFile& file, std::size_t cap) {
  std::string bytes;
  switch (fd_read_all(file.fd.get(), static_cast<std::size_t>(file.size), cap, bytes)) {
    case FdReadEnd::whole: return bytes;
    case FdReadEnd::over_cap:
    case FdReadEnd::failed: break;
  }
  return fail(refused());
}

}  // namespace

Result<OpenedTextFile> import_open_text_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.ok()) return fail(refused());
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(refused());
  if (static_cast<std::uint64_t>(st.st_size) > kImportFileMaxBytes) return fail(refused());
  // Floor rounds toward the earlier millisecond before 1970 too: half a millisecond before the
  // epoch becomes -1 ms, where truncation would give 0.
  const auto since_epoch = std::chrono::seconds{st.st_mtim.tv_sec} + std::chrono::nanoseconds{st.st_mtim.tv_nsec};
  return OpenedTextFile{
      .fd = std::move(fd),
      .size = static_cast<std::uint64_t>(st.st_size),
      .mtime = Timestamp{std::chrono::floor<std::chrono::milliseconds>(since_epoch)},
  };
}

Status import_read_file_pieces(const OpenedTextFile& file, const FileBytesSink& bytes) {
  std::string buffer(kImportReadPiece, '\0');
  off_t at = 0;
  for (;;) {
    // pread leaves the descriptor's own offset alone, so a second pass over the same file starts
    // at byte 0 again.
    const ssize_t n = ::pread(file.fd.get(), buffer.data(), buffer.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(refused());
    }
    if (n == 0) return {};
    at += n;
    bytes(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
}

Result<std::string_view> import_stream_file_text(const OpenedTextFile& file, const TextPieceSink& text) {
  ImportEncodingDetector detector;
  QUILLORY_TRY(import_read_file_pieces(file, [&](std::string_view bytes) { detector.feed(bytes); }));
  const std::string_view encoding = detector.encoding();
  ImportTextDecoder decoder(encoding);
  std::string decoded;
  // One decoder takes the pieces in order, since a multi-byte character may be cut at a piece's
  // edge. The buffer is reused, so a sink must copy what it wants to keep.
  QUILLORY_TRY(import_read_file_pieces(file, [&](std::string_view bytes) {
    decoded.clear();
    decoder.feed(bytes, decoded);
    if (!decoded.empty()) text(decoded);
  }));
  decoded.clear();
  decoder.finish(decoded);
  if (!decoded.empty()) text(decoded);
  return encoding;
}

Result<DecodedText> import_read_text_file_bounded(const std::filesystem::path& path, std::uint64_t bound) {
  if (!no_link_on_the_way(path)) return fail(refused());
  struct stat st {};
  // Only folders and oversized files stop here; a device reporting size 0 passes and is refused
  // after the open.
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > bound) {
    return fail(refused());
  }
  QUILLORY_TRY_ASSIGN(const OpenedTextFile file, import_open_text_file(path));
  // The path may name another file since stat, so the opened file's size is checked too.
  if (file.size > bound) return fail(refused());
  QUILLORY_TRY_ASSIGN(const std::string bytes, read_to_end(file, static_cast<std::size_t>(bound)));
  DecodedText decoded = import_decode_text(bytes);
  if (decoded.text.size() > bound) return fail(refused());
  return decoded;
}

Result<DecodedText> import_read_file_text(const std::filesystem::path& path) {
  QUILLORY_TRY_ASSIGN(const OpenedTextFile file, import_open_text_file(path));
  // fd_read_all adds one to the cap; the full maximum would wrap to 0.
  QUILLORY_TRY_ASSIGN(const std::string bytes, read_to_end(file, std::numeric_limits<std::size_t>::max() - 1));
  return import_decode_text(bytes);
}

}  // namespace quillory
