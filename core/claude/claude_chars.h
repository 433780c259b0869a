// Counting and cutting Claude's texts by characters (Unicode scalar values),
// the unit every limit Claude sees is given in. Byte offsets in and out stay
// on character boundaries of well-formed UTF-8. Pure; any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace quillory {

// Bytes of the first `chars` characters of `text` (all of it when shorter).
[[nodiscard]] std::size_t claude_chars_prefix_bytes(std::string_view text, std::size_t chars);
// Bytes of the last `chars` characters of `text` (all of it when shorter).
[[nodiscard]] std::size_t claude_chars_suffix_bytes(std::string_view text, std::size_t chars);
// Bytes of the first character at or after byte `at` (its length; 0 at the end).
[[nodiscard]] std::size_t claude_char_length_at(std::string_view text, std::size_t at);

}  // namespace quillory
