// A raw ZIP writer for tests: every field of every header can be set, so that
// the hostile archives a theme ZIP inspection must refuse can be made (lying
// sizes, links, special files, folder entries, overlapping data, extra bytes
// before or after, other disks, the encrypted flag, unknown methods).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

namespace quillory::zip_fixtures {

struct Entry {
  std::string name;
  std::string data;  // uncompressed
  bool deflate = true;
  std::uint16_t method_override = 0xFFFF;  // written as the method when set
  std::optional<std::uint32_t> declared_size;  // in both headers
  std::optional<std::uint32_t> crc;
  std::uint16_t flags = 0;
  std::uint16_t made_by = 3 << 8;  // Unix
  std::uint32_t external = 0100644u << 16;
  std::optional<std::uint32_t> local_offset;  // points the directory elsewhere
};

struct Archive {
  std::vector<Entry> entries;
  std::string before;  // bytes put ahead of the finished archive (offsets unchanged)
  std::string comment;
  std::string after;   // bytes after the end record
  std::uint16_t disk = 0;
  std::optional<std::uint16_t> total_entries;
};

inline std::string deflated(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline void put16(std::string& s, std::uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

inline std::string build(const Archive& a) {
  std::string out;
  std::string directory;
  for (const Entry& e : a.entries) {
    const std::string body = e.deflate ? deflated(e.data) : e.data;
    const std::uint16_t method = e.method_override != 0xFFFF ? e.method_override : (e.deflate ? 8 : 0);
    const std::uint32_t crc =
        e.crc.value_or(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                                        static_cast<uInt>(e.data.size()))));
    const std::uint32_t size = e.declared_size.value_or(static_cast<std::uint32_t>(e.data.size()));
    const auto offset = static_cast<std::uint32_t>(out.size());
    auto header = [&](std::string& s, bool central) {
      put32(s, central ? 0x02014B50 : 0x04034B50);
      if (central) put16(s, e.made_by);
      put16(s, 20);
      put16(s, e.flags);
      put16(s, method);
      put16(s, 0);
      put16(s, 0x21);
      put32(s, crc);
      put32(s, static_cast<std::uint32_t>(body.size()));
      put32(s, size);
      put16(s, static_cast<std::uint32_t>(e.name.size()));
      put16(s, 0);
      if (central) {
        put16(s, 0);
        put16(s, 0);
        put16(s, 0);
        put32(s, e.external);
        put32(s, e.local_offset.value_or(offset));
      }
      s += e.name;
    };
    header(out, false);
    out += body;
    header(directory, true);
  }
  const auto dir_offset = static_cast<std::uint32_t>(out.size());
  out += directory;
  const auto count = a.total_entries.value_or(static_cast<std::uint16_t>(a.entries.size()));
  put32(out, 0x06054B50);
  put16(out, a.disk);
  put16(out, a.disk);
  put16(out, count);
  put16(out, count);
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, dir_offset);
  put16(out, static_cast<std::uint32_t>(a.comment.size()));
  out += a.comment;
  out += a.after;
  return a.before + out;
}

}  // namespace quillory::zip_fixtures
