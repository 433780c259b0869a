// Fast gzip of a response body. Chromium hands a response body to the page
// at a fixed cost per byte (tens of milliseconds per megabyte here, whoever
// serves it), which the real window's in-process bridge never pays; a large
// answer sent compressed and inflated by the bridge script costs a fraction.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillory::testhost {

// Bodies at least this long go compressed.
inline constexpr std::size_t kGzipFrom = 64 * 1024;

// The gzip member of `text` at zlib's fastest level; nullopt if zlib fails.
[[nodiscard]] std::optional<std::string> gzip_fast(std::string_view text);

}  // namespace quillory::testhost
