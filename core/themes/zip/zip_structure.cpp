// Little-endian fields of the end record, the directory and local headers.
#include "core/themes/zip/zip_structure.h"

namespace quillory {
namespace {

// The bytes on disk read "PK" and two type bytes; as little-endian numbers they come out in
// reverse, so 50 4B 05 06 becomes 0x06054B50.
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kDirectorySignature = 0x02014B50;
constexpr std::uint32_t kLocalSignature = 0x04034B50;
// This and the two sizes below cover only the fixed fields; names, extra fields and comments
// follow them.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kDirectoryHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kMaxComment = 65535;

// The caller must have checked that at + 1 lies inside b. Going through unsigned char keeps a byte
// of 0x80 or more from being sign-extended into the high bits.
std::uint16_t u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::uint32_t u32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(u16(b, at)) | (static_cast<std::uint32_t>(u16(b, at + 2)) << 16);
}

}  // namespace

std::optional<ZipEndRecord> zip_end_record_find(std::string_view zip) {
  if (zip.size() < kEndSize) return std::nullopt;
  const std::size_t highest = zip.size() - kEndSize;
  // The comment length is a 16-bit field, so the record can't start more than 65535 bytes before
  // the highest position that fits it.
  const std::size_t lowest = highest > kMaxComment ? highest - kMaxComment : 0;
  // The test compares before it decrements, so the body sees highest down to lowest, both
  // included, and the unsigned index ends the loop at 0 without being used after a wrap.
  for (std::size_t at = highest + 1; at-- > lowest;) {
    if (u32(zip, at) != kEndSignature) continue;
    // Signature bytes can also occur inside a comment or compressed data; such a match is passed
    // over unless its length field reaches exactly to the end of the bytes.
    if (u16(zip, at + 20) != zip.size() - at - kEndSize) continue;
    return ZipEndRecord{at,          u16(zip, at + 4),  u16(zip, at + 6),  u16(zip, at + 8),
                        u16(zip, at + 10), u32(zip, at + 12), u32(zip, at + 16)};
  }
  return std::nullopt;
}

// The end record must come from the same bytes, since its position bounds each read here. The
// entry count drives the loop and directory_size is not consulted; a count of 0 gives an empty
// list, not a failure.
std::optional<std::vector<ZipDirectoryEntry>> zip_directory_read(std::string_view zip, const ZipEndRecord& end) {
  std::vector<ZipDirectoryEntry> entries;
  std::size_t at = end.directory_offset;
  for (std::uint32_t i = 0; i < end.entries; ++i) {
    // The order matters: the subtraction is unsigned and would wrap if at were past the end
    // record.
    if (at > end.position || end.position - at < kDirectoryHeaderSize || u32(zip, at) != kDirectorySignature) {
      return std::nullopt;
    }
    ZipDirectoryEntry e;
    e.made_by = u16(zip, at + 4);
    e.flags = u16(zip, at + 8);
    e.method = u16(zip, at + 10);
    e.compressed_size = u32(zip, at + 20);
    e.size = u32(zip, at + 24);
    const std::size_t name_len = u16(zip, at + 28);
    const std::size_t rest = name_len + u16(zip, at + 30) + u16(zip, at + 32);
    e.external_attributes = u32(zip, at + 38);
    e.local_header_offset = u32(zip, at + 42);
    // Name, extra field and comment must all end before the end record, which also keeps at from
    // passing it on the next round.
    if (end.position - at - kDirectoryHeaderSize < rest) return std::nullopt;
    e.name.assign(zip.substr(at + kDirectoryHeaderSize, name_len));
    entries.push_back(std::move(e));
    at += kDirectoryHeaderSize + rest;
  }
  return entries;
}

std::optional<std::size_t> zip_data_start(std::string_view zip, const ZipDirectoryEntry& entry) {
  const std::size_t at = entry.local_header_offset;
  if (at > zip.size() || zip.size() - at < kLocalHeaderSize || u32(zip, at) != kLocalSignature) return std::nullopt;
  // The lengths come from the local header, as its extra field may differ from the directory's. A
  // header at 0 with a 10-byte name and no extra field gives 40.
  const std::size_t start = at + kLocalHeaderSize + u16(zip, at + 26) + u16(zip, at + 28);
  // A start equal to the size is accepted, as for an empty last entry. Only the start is bounded
  // here, not start plus compressed_size.
  if (start > zip.size()) return std::nullopt;
  return start;
}

}  // namespace quillory
