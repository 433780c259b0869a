#include "desktop/commands/capture_file_read.h"

#include <array>
#include <cstdint>

#include "core/detection/unicode_scan.h"
#include "core/text/unicode.h"
#include "desktop/user_path/user_path.h"

namespace quillory::desktop {

namespace {

std::string from_utf16(std::string_view bytes, bool little) {
  std::string out;
  const auto unit = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return little ? (char32_t{b} << 8 | a) : (char32_t{a} << 8 | b);
  };
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        detect::utf8_append(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    detect::utf8_append(out, u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
  }
  if (i < bytes.size()) detect::utf8_append(out, 0xFFFD);  // a lone last byte
  return out;
}

// Windows-1252's 0x80..0x9F; the five unassigned bytes map to the C1 controls, as the Encoding Standard says.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string from_cp1252(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) detect::utf8_append(out, c >= 0x80 && c <= 0x9F ? char32_t{kCp1252High[c - 0x80]} : c);
  return out;
}

}  // namespace

std::string capture_text_decode(std::string_view bytes) {
  if (bytes.size() > 2 && bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
    return text_utf8_valid(bytes) ? std::string(bytes) : from_cp1252(bytes);
  }
  if (bytes.starts_with("\xFF\xFE")) return from_utf16(bytes.substr(2), true);
  if (bytes.starts_with("\xFE\xFF")) return from_utf16(bytes.substr(2), false);
  if (text_utf8_valid(bytes)) return std::string(bytes);
  return from_cp1252(bytes);
}

Answer<std::string> capture_text_file_read(std::string_view path) {
  const auto lower_ends_txt = [](std::string_view p) {
    if (p.size() < 4) return false;
    const auto ext = p.substr(p.size() - 4);
    return ext[0] == '.' && (ext[1] | 0x20) == 't' && (ext[2] | 0x20) == 'x' && (ext[3] | 0x20) == 't';
  };
  if (!check_user_path(path) || !lower_ends_txt(path)) {
    return std::unexpected(command_error_new("import_file", "Choose a local text file."));
  }
  auto bytes = read_user_file(path, kCaptureFileMaxBytes);
  if (!bytes) return std::unexpected(command_error_new("import_file", "Quillory could not read that file."));
  return capture_text_decode(*bytes);
}

}  // namespace quillory::desktop
