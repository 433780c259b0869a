// Plain text made safe to stand between HTML tags. Pure, any thread.
#pragma once

#include <string>
#include <string_view>

namespace quillory {

// "&" → "&amp;", "<" → "&lt;", ">" → "&gt;"; everything else, quotes
// included, as it stands (the text only ever lands in element content).
[[nodiscard]] std::string html_escape_text(std::string_view text);

}  // namespace quillory
