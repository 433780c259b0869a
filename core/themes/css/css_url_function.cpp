// The one-string inside of url( functions.
#include "core/themes/css/css_url_function.h"

namespace quillory {

// `begin` is the index after the opener and `end` its block_end, which may equal tokens.size() for
// an unclosed block.
std::optional<std::string> css_url_function_string(const std::vector<CssToken>& tokens, std::size_t begin,
                                                   std::size_t end) {
  std::optional<std::string> found;
  for (std::size_t i = begin; i < end; ++i) {
    const CssToken& t = tokens[i];
    if (t.is_space_or_comment()) continue;
    // `found` doubles as the flag that refuses a second string.
    if (t.kind != CssTokenKind::string || found) return std::nullopt;
    found = t.value;
  }
  return found;
}

// Setting bit 0x20 folds ASCII case: "U" (0x55) becomes "u" (0x75).
bool css_function_is_url(const CssToken& token) {
  const std::string& n = token.value;
  return token.kind == CssTokenKind::function && n.size() == 3 && (n[0] | 0x20) == 'u' && (n[1] | 0x20) == 'r' &&
         (n[2] | 0x20) == 'l';
}

}  // namespace quillory
