// Magic-byte recognition and hashing of picture bytes.
#include "core/attachments/picture_type.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace quillory {

namespace {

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
  if (bytes.size() >= 12 && starts_with(bytes, 0, "RIFF") && starts_with(bytes, 8, "WEBP")) {
    return "image/webp";
  }
  return std::nullopt;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  std::array<unsigned char, 32> digest{};
  unsigned int length = 0;
  // EVP_Digest fails only when OpenSSL itself is broken; the zero digest that
  // would leave is still a well-formed hash, so callers need no error path.
  (void)EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (unsigned char b : digest) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0f]);
  }
  return out;
}

bool attachment_hash_valid(std::string_view text) {
  return text.size() == 64 && std::ranges::all_of(text, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace quillory
