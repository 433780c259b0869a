// The ZIP structures a theme ZIP's inspection reads itself, because the ZIP
// library hides them: the end of central directory record (found from the
// end, its comment ending the data), the central directory headers with their
// raw names, and where each entry's data starts after its local header.
// Pure functions over bytes held in memory; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillory {

struct ZipEndRecord {
  std::size_t position = 0;  // of the record's signature
  std::uint16_t disk = 0;
  std::uint16_t directory_disk = 0;
  std::uint16_t entries_on_disk = 0;
  std::uint16_t entries = 0;
  std::uint32_t directory_size = 0;
  std::uint32_t directory_offset = 0;
};

struct ZipDirectoryEntry {
  std::string name;  // raw bytes as stored (a NUL stays in)
  std::uint16_t made_by = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t compressed_size = 0;
  std::uint32_t size = 0;
  std::uint32_t external_attributes = 0;
  std::uint32_t local_header_offset = 0;
};

// The record nearest the end whose comment length is exactly what follows it.
[[nodiscard]] std::optional<ZipEndRecord> zip_end_record_find(std::string_view zip);

// The headers between the directory offset and the end record; none when one
// of them does not fit or lacks its signature.
[[nodiscard]] std::optional<std::vector<ZipDirectoryEntry>> zip_directory_read(std::string_view zip,
                                                                               const ZipEndRecord& end);

// The offset where the entry's data starts, after its local header; none when
// the header does not fit or lacks its signature.
[[nodiscard]] std::optional<std::size_t> zip_data_start(std::string_view zip, const ZipDirectoryEntry& entry);

}  // namespace quillory
