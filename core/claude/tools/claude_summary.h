// Short forms of a Claude-visible text for listings: its first line and its
// first words. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace quillory {

// The first line that is not blank, trimmed; longer than 120 characters: its
// first 120 and "…". Empty when every line is blank.
[[nodiscard]] std::string claude_first_line(std::string_view text);
// The first 12 words joined by single spaces, followed by "…" when there are more.
[[nodiscard]] std::string claude_first_words(std::string_view text);

}  // namespace quillory
