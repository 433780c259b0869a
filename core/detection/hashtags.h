// Hashtags and the web links of a text.
//
// detect_hashtags answers the tags a user typed as "#word" (at most 20, in text
// order, each word once ignoring ASCII case, in the form of its first use),
// leaving out words inside code, colours, links and secret-like text, and the
// preprocessor words of pasted code. detect_urls answers the distinct web links
// of a text in order of first appearance.
//
// Pure; any thread may call them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/detection/detect.h"
#include "core/hints/hints.h"

namespace quillory {

[[nodiscard]] std::vector<std::string> detect_hashtags(std::string_view text, std::span<const Span> code_blocks,
                                                       std::span<const Span> inline_code,
                                                       const Detection& detection);

[[nodiscard]] std::vector<std::string> detect_urls(std::string_view text);

}  // namespace quillory
