// The safe CSS font-family list test: the editor's font choice ends up in a
// style sheet, so only plain family names may pass.
// Pure function; any thread.
#pragma once

#include <string_view>

namespace quillory {

// True when, after trimming white space, the text is not empty; its lower-case
// form holds none of "url(", "expression(" and "/*"; it holds no backslash;
// and each comma-separated piece, trimmed, is either a non-empty name wrapped
// in a matching pair of single or double quotes with neither quote inside, or
// only letters and digits (any script), spaces and hyphens. Text that is not
// UTF-8 fails.
[[nodiscard]] bool font_family_list_valid(std::string_view text);

}  // namespace quillory
