// Magic-byte recognition and hashing of picture bytes.
#include "core/attachments/picture_type.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace quillory {

namespace {

// Recognises a picture by comparing fixed byte patterns at fixed offsets, and checks the form of a
// hash. Each comparison tests the length first, so short or empty input never reads past its end.
bool starts_with(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view magic) {
  if (bytes.size() < offset + magic.size()) return false;
  return std::memcmp(bytes.data() + offset, magic.data(), magic.size()) == 0;
}

}  // namespace

std::optional<std::string_view> image_mime_sniff(std::span<const std::uint8_t> bytes) {
  static constexpr std::string_view kPng("\x89PNG\r\n\x1a\n", 8);
  if (starts_with(bytes, 0, kPng)) return "image/png";
  if (bytes.size() < 3) return std::nullopt;
  if (starts_with(bytes, 0, "\xff\xd8\xff")) return "image/jpeg";
  if (starts_with(bytes, 0, "GIF87a") || starts_with(bytes, 0, "GIF89a")) return "image/gif";
  // Bytes 4 to 7 hold the RIFF size, which varies, so they are skipped.
  if (bytes.size() >= 12 && starts_with(bytes, 0, "RIFF") && starts_with(bytes, 8, "WEBP")) {
    return "image/webp";
  }
  return std::nullopt;
}

// Upper case is refused, so one hash has one spelling, and no slash or dot can reach a path.
bool attachment_hash_valid(std::string_view text) {
  return text.size() == 64 && std::ranges::all_of(text, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace quillory
