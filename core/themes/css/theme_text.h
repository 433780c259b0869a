// Character-level helpers the theme readers share: Unicode White_Space tests
// and splitting at runs of it, on UTF-8 text. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillory {

// The offset of the first Unicode White_Space character, or npos.
[[nodiscard]] std::size_t text_find_white_space(std::string_view text);

// The length of the run of Unicode White_Space characters the text starts with.
[[nodiscard]] std::size_t text_white_space_prefix(std::string_view text);

// Whether the text starts with a Unicode White_Space character.
[[nodiscard]] bool text_starts_with_white_space(std::string_view text);

// The words between runs of Unicode White_Space, empty words left out.
[[nodiscard]] std::vector<std::string_view> text_words(std::string_view text);

// The first `count` characters (Unicode scalar values) of the text.
[[nodiscard]] std::string_view text_first_chars(std::string_view text, std::size_t count);

}  // namespace quillory
