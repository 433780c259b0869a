// The label of a sealed note, the only thing such a note shows while its Vault
// is locked: the rule a label must meet before it is stored and sealed, and the
// character tests the label suggestion is built on. Pure functions, safe from
// any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/errors/errors.h"

namespace quillory {

// Trims Unicode White_Space at both ends; the rest must be well-formed UTF-8
// of 1 to 80 characters (Unicode scalar values, not bytes), else
// invalid_input "a vault label needs 1 to 80 characters". Answers the trimmed
// text, which is what gets stored and sealed.
[[nodiscard]] Result<std::string> vault_label_check(std::string_view label);

// Whether the text reads as a file name: its last "." is not its first
// character and is followed by 1 to 8 letters or digits (ASCII, or Unicode
// alphabetic or numeric).
[[nodiscard]] bool vault_label_looks_like_file(std::string_view text);

// Whether the text holds a letter or a digit (ASCII, or Unicode alphabetic or numeric).
[[nodiscard]] bool vault_text_has_alnum(std::string_view text);

}  // namespace quillory
