// What a picture is, told from its bytes alone: the type by its leading magic
// bytes, its identity as the SHA-256 of its bytes, and the one form a picture
// hash may take before anything builds a path or a URL from it.
//
// Only PNG, JPEG, GIF and WebP are pictures here; the test reads the first
// bytes and nothing else, so it is cheap enough to run before any decoder sees
// the data. Pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/crypto/sha256.h"  // picture ids are sha256_hex of the bytes

namespace quillory {

// The largest picture the store keeps, in bytes.
inline constexpr std::size_t kAttachmentMaxBytes = 26'214'400;

// "image/png", "image/jpeg", "image/gif" or "image/webp", or none.
[[nodiscard]] std::optional<std::string_view> image_mime_sniff(std::span<const std::uint8_t> bytes);

// Exactly 64 characters, each 0-9 or a-f.
[[nodiscard]] bool attachment_hash_valid(std::string_view text);

}  // namespace quillory
