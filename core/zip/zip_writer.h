// A ZIP archive written into memory, the same bytes every time for the same
// entries: each entry Deflate-compressed (method 8) at zlib's default level,
// dated 1980-01-01 00:00:00, no permissions, no extra fields, no ZIP64, no
// directory entries, in the order added; a name outside ASCII is marked as
// UTF-8 (general purpose bit 11). The buffer (exported content) is
// zeroed whenever it is released or grows. One owner, one thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypto/secret_bytes.h"
#include "core/errors/errors.h"

namespace quillory {

class ZipWriter {
 public:
  ZipWriter() = default;
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;
  ~ZipWriter();

  // `internal` when the archive would need ZIP64 or the name is unusable;
  // `io` when compression fails.
  [[nodiscard]] Status add(std::string_view name, std::span<const std::uint8_t> bytes);
  [[nodiscard]] Status add(std::string_view name, std::string_view text);

  // The central directory and its end record; the archive's bytes.
  [[nodiscard]] Result<SecretBytes> finish();

 private:
  struct Entry {
    std::string name;
    std::uint32_t crc = 0;
    std::uint32_t compressed = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
  };

  void reserve_more(std::size_t extra);
  void put16(std::uint16_t v);
  void put32(std::uint32_t v);
  void put(std::string_view bytes);

  std::vector<std::uint8_t> out_;
  std::vector<Entry> entries_;
};

}  // namespace quillory
