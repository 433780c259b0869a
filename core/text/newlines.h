// The one newline form text is compared and hashed in: CR LF and a lone CR
// become LF, and NUL characters are dropped wherever they stand. The import's
// plain chunk hash and the Vault's keyed chunk hash both hash this form, so a
// chunk hashes alike however its line ends were written. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace quillory {

// Never longer than the input.
[[nodiscard]] std::string text_normalize_newlines(std::string_view text);

}  // namespace quillory
