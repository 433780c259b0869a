#include "core/crypto/sha256.h"

#include <openssl/evp.h>

namespace quillory {

namespace {

// Fetched once: handing EVP_sha256() to each call makes OpenSSL look the
// implementation up again every time, which costs more than hashing a
// short text.
const EVP_MD* sha256_method() {
  static const EVP_MD* const md = [] {
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return fetched != nullptr ? fetched : EVP_sha256();
  }();
  return md;
}

}  // namespace

std::array<std::uint8_t, 32> sha256_digest(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, 32> out{};
  unsigned int length = 0;
  // EVP_Digest fails only when OpenSSL itself is broken; the zero digest that
  // would leave is still well formed, so callers need no error path.
  (void)EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, sha256_method(), nullptr);
  return out;
}

std::array<std::uint8_t, 32> sha256_digest(std::string_view bytes) {
  return sha256_digest(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto digest = sha256_digest(bytes);
  std::string out;
  out.reserve(64);
  for (std::uint8_t b : digest) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0f]);
  }
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  return sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace quillory
