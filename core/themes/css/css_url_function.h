// The inside of a url( function as the theme readers accept it: exactly one
// quoted string, with only white space and comments around it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/themes/css/css_tokenizer.h"

namespace quillory {

// The string's value for the block contents [begin, end), or none.
[[nodiscard]] std::optional<std::string> css_url_function_string(const std::vector<CssToken>& tokens,
                                                                 std::size_t begin, std::size_t end);

[[nodiscard]] bool css_function_is_url(const CssToken& token);

}  // namespace quillory
