// Texts of the drive requests: address escaping, form encoding, the
// Retry-After number and the random back-off.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillory::desktop {

// The path's segments: split at "/", empty parts dropped.
[[nodiscard]] std::vector<std::string> drive_path_segments(std::string_view path);
// True when a segment is "." or "..": such a path names nothing, in either drive.
[[nodiscard]] bool has_dot_segment(std::string_view path);

// Letters, digits and "-._~" stay; every other byte becomes %XX (upper case).
[[nodiscard]] std::string drive_percent_encode(std::string_view text);
// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a blank
// becomes "+", every other byte %XX.
[[nodiscard]] std::string form_encode(std::string_view text);
// Trimmed, one optional "+" and decimal digits that fit 64 bits; else none.
[[nodiscard]] std::optional<std::uint64_t> retry_after_number(const std::optional<std::string>& header);
// An unsigned decimal with an optional "+"; else none.
[[nodiscard]] std::optional<std::uint64_t> decimal_number(std::string_view text);
// A random duration in [0, base).
[[nodiscard]] std::chrono::nanoseconds drive_backoff_jitter(std::chrono::nanoseconds base);

}  // namespace quillory::desktop
