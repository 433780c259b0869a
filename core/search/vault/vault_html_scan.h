// Whether a sealed note's opened html holds the search's words. Pure and
// thread-safe: it reads the html in place and keeps no copy of it.
//
// Only text runs count: tags, comments and entities end a run and are never
// matched themselves; entities are not decoded. A to Z fold to lower case on
// the html's side, every other byte compares exactly. An open comment hides
// the rest of the html; an empty needle never matches.
#pragma once

#include <string_view>

namespace quillory {

// `needle` must already be lower case in A to Z.
[[nodiscard]] bool vault_search_html_contains(std::string_view html, std::string_view needle);

}  // namespace quillory
