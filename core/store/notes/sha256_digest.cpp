/*
 * Hashes through OpenSSL's one-shot call; the text overload views its characters as bytes, without
 * copying, and hands them to the span overload.
 */
#include "core/store/notes/sha256_digest.h"

#include <openssl/sha.h>

namespace quillory {

std::array<std::uint8_t, 32> sha256_digest(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, 32> out{};
  static_assert(SHA256_DIGEST_LENGTH == 32);
  SHA256(bytes.data(), bytes.size(), out.data());
  return out;
}

std::array<std::uint8_t, 32> sha256_digest(std::string_view bytes) {
  return sha256_digest(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace quillory
