// The rule a PC's display name follows wherever it is written or read back:
// trimmed of Unicode white space, 1 to 64 characters, and no control,
// zero-width, joiner or bidirectional-control character (a name must look
// like what it is). Pure function; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillory {

inline constexpr std::size_t kDeviceNameMaxChars = 64;

// The trimmed name, or none when it breaks the rule (or is not UTF-8).
[[nodiscard]] std::optional<std::string> device_name_valid(std::string_view name);

}  // namespace quillory
