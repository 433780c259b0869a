// SHA-256 (FIPS 180-4) of a byte string: the digest behind body hashes and
// the digests of exported files. Pure; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace quillory {

[[nodiscard]] std::array<std::uint8_t, 32> sha256_digest(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::array<std::uint8_t, 32> sha256_digest(std::string_view bytes);

}  // namespace quillory
