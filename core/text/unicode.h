// Small Unicode helpers on UTF-8 text: validity, counting characters (Unicode
// scalar values, never bytes), trimming Unicode White_Space, and the short-name
// rule of tag names. Character properties come from ICU's root data, never the
// user's locale. Pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillory {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
[[nodiscard]] bool text_utf8_valid(std::string_view text);

// The number of Unicode scalar values; each ill-formed byte sequence counts as one.
[[nodiscard]] std::size_t text_scalar_count(std::string_view text);

// The text without leading and trailing Unicode White_Space characters.
[[nodiscard]] std::string_view text_trim_white_space(std::string_view text);

// The short-name rule: trim white space, then 1 to 64 characters, none of them
// a control character (U+0000 to U+001F, U+007F to U+009F). Answers the
// trimmed text, or none (also for text that is not UTF-8).
[[nodiscard]] std::optional<std::string> text_short_name_valid(std::string_view text);

}  // namespace quillory
