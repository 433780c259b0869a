// Standard Base64 (RFC 4648, the "+/" alphabet, with "=" padding), as pictures
// carried inside sealed note bodies are written.
//
// Decoding is strict: the length must be a multiple of four, padding may only
// close the text, and the unused bits of the last character must be zero, so
// one byte sequence has exactly one accepted text. Pure functions, safe from
// any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillory {

[[nodiscard]] std::string base64_encode(std::span<const std::uint8_t> bytes);

// Appends the encoding to `out` (no separator).
void base64_encode_into(std::span<const std::uint8_t> bytes, std::string& out);

// The decoded bytes, or none for text that is not canonical standard Base64.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace quillory
