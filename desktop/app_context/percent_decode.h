// Percent-decoding of a URL path or path segment, as the shells read request
// paths: "%2D" becomes "-"; "+" stays "+". Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillory::app_context {

// None when a "%" is not followed by two hex digits.
[[nodiscard]] std::optional<std::string> percent_decode(std::string_view text);

}  // namespace quillory::app_context
