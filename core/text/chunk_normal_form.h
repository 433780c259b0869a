// The normal form a chunk of text is compared and hashed in, by the import's
// plain chunk hash and the Vault's keyed chunk hash alike: every line (lines
// end at LF) loses its trailing white space, the lines are joined with one
// LF, and the whole loses its leading and trailing white space (Unicode
// White_Space throughout). Indentation of inner lines and empty lines between
// text stay. Idempotent.
//
// The answer is built in one buffer that never grows past the input's size,
// so wiping the answer's capacity wipes every copy of a secret text it held.
// Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace quillory {

[[nodiscard]] std::string chunk_normal_form(std::string_view text);

}  // namespace quillory
