/*
 * Builds a ZIP archive in one growing buffer. Each `add` appends a local header and the compressed
 * data to `out_` and notes the entry's sizes, checksum and offset; `finish` turns those notes into
 * the central directory and must be the last call, since it appends to the same buffer. Both
 * reserve their space through `reserve_more` before writing, because a reallocation by the vector
 * itself would free the old content without wiping it.
 */
#include "core/zip/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace quillory {
namespace {

constexpr std::uint16_t kVersion = 20;  // 2.0: Deflate
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint16_t kDosTime = 0;                               // 00:00:00
// The year since 1980 starts at bit 9, the month at bit 5 and the day at bit 0, which gives 33.
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;         // 1980-01-01
constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint16_t kFlagUtf8Name = 1 << 11;  // general purpose bit 11

// Other tools read a name as CP437 unless the entry says it is UTF-8.
std::uint16_t name_flags(std::string_view name) {
  // Where `char` is signed, a byte such as 0xC3 would be negative and pass as ASCII without the
  // cast.
  const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii ? 0 : kFlagUtf8Name;
}

}  // namespace

// Wipes the capacity, not just the size, because shrinking the vector leaves old bytes behind its
// end.
ZipWriter::~ZipWriter() { secret_wipe(out_.data(), out_.capacity()); }

void ZipWriter::reserve_more(std::size_t extra) {
  if (out_.capacity() - out_.size() >= extra) return;
  std::vector<std::uint8_t> bigger;
  // At least doubling keeps repeated adds cheap. With 100 bytes used of 120 and 50 more wanted,
  // the new capacity is 240.
  bigger.reserve(std::max(out_.size() + extra, out_.capacity() * 2));
  bigger.assign(out_.begin(), out_.end());
  secret_wipe(out_.data(), out_.capacity());
  out_ = std::move(bigger);
}

// ZIP numbers are little-endian: 0x1234 is written as 34 12.
void ZipWriter::put16(std::uint16_t v) {
  out_.push_back(static_cast<std::uint8_t>(v));
  out_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void ZipWriter::put32(std::uint32_t v) {
  put16(static_cast<std::uint16_t>(v));
  put16(static_cast<std::uint16_t>(v >> 16));
}

void ZipWriter::put(std::string_view bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }

Status ZipWriter::add(std::string_view name, std::string_view text) {
  return add(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Status ZipWriter::add(std::string_view name, std::span<const std::uint8_t> bytes) {
  // These bounds make the casts to 16 and 32 bits below lossless.
  if (name.empty() || name.size() > 0xFFFF || entries_.size() >= 0xFFFF || bytes.size() > kMax32 ||
      out_.size() > kMax32) {
    return fail(CoreError::internal());
  }
  z_stream z{};
  // Negative window bits select raw Deflate without the zlib header and trailer, as ZIP expects.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return fail(CoreError::internal());
  }
  const uLong bound = deflateBound(&z, static_cast<uLong>(bytes.size()));
  // 30 is the fixed part of the local header; `bound` is the worst case for compressing the input
  // in one call.
  reserve_more(30 + name.size() + bound);

  Entry entry;
  entry.name = std::string(name);
  // Also the point to cut back to if compression fails.
  entry.offset = static_cast<std::uint32_t>(out_.size());
  entry.size = static_cast<std::uint32_t>(bytes.size());
  entry.crc = static_cast<std::uint32_t>(
      crc32_z(crc32_z(0, nullptr, 0), bytes.data(), static_cast<z_size_t>(bytes.size())));

  put32(0x04034b50);
  put16(kVersion);
  put16(name_flags(name));
  put16(kMethodDeflate);
  put16(kDosTime);
  put16(kDosDate);
  put32(entry.crc);
  // The compressed size precedes the data but is known only afterwards, so its place is
  // remembered.
  const std::size_t sizes_at = out_.size();
  put32(0);  // compressed size, filled in below
  put32(entry.size);
  put16(static_cast<std::uint16_t>(name.size()));
  put16(0);  // no extra field
  put(name);

  const std::size_t data_at = out_.size();
  out_.resize(data_at + bound);  // within the reserved capacity: no reallocation
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = out_.data() + data_at;
  z.avail_out = static_cast<uInt>(bound);
  const int rc = deflate(&z, Z_FINISH);
  const std::size_t written = bound - z.avail_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END || written > kMax32) {
    // Zeroes the partial output before shrinking, then drops the header too. Earlier entries stay
    // intact and the archive can still be finished.
    std::fill(out_.begin() + static_cast<std::ptrdiff_t>(data_at), out_.end(), 0);
    out_.resize(entry.offset);
    return fail(CoreError::io(IoError::of_kind(IoError::Kind::other, "deflate failed")));
  }
  out_.resize(data_at + written);
  entry.compressed = static_cast<std::uint32_t>(written);
  // Overwrites the placeholder in little-endian order: 258 becomes 02 01 00 00.
  for (int i = 0; i < 4; ++i) out_[sizes_at + i] = static_cast<std::uint8_t>(entry.compressed >> (8 * i));
  // Recorded last, so `finish` lists only entries whose data is complete.
  entries_.push_back(std::move(entry));
  return {};
}

Result<SecretBytes> ZipWriter::finish() {
  std::size_t directory_size = 0;
  // 46 is the fixed part of a directory record and 22, below, the end record. One entry named
  // "a.txt" takes 51 + 22 = 73 bytes.
  for (const Entry& e : entries_) directory_size += 46 + e.name.size();
  if (out_.size() + directory_size > kMax32) return fail(CoreError::internal());
  reserve_more(directory_size + 22);
  const auto directory_at = static_cast<std::uint32_t>(out_.size());
  for (const Entry& e : entries_) {
    put32(0x02014b50);
    put16(kVersion);  // made by: MS-DOS attributes (none)
    put16(kVersion);
    put16(name_flags(e.name));
    put16(kMethodDeflate);
    put16(kDosTime);
    put16(kDosDate);
    put32(e.crc);
    put32(e.compressed);
    put32(e.size);
    put16(static_cast<std::uint16_t>(e.name.size()));
    put16(0);  // extra
    put16(0);  // comment
    put16(0);  // disk
    put16(0);  // internal attributes
    put32(0);  // external attributes
    put32(e.offset);
    put(e.name);
  }
  put32(0x06054b50);
  put16(0);
  put16(0);
  // The count appears twice: entries on this disk and entries in total, equal in a single-disk
  // archive.
  put16(static_cast<std::uint16_t>(entries_.size()));
  put16(static_cast<std::uint16_t>(entries_.size()));
  put32(static_cast<std::uint32_t>(directory_size));
  put32(directory_at);
  put16(0);
  return SecretBytes(std::span<const std::uint8_t>(out_));
}

}  // namespace quillory
