// Smart paste: pasted plain text answered in a rich form when it is a
// tab-separated table (a table of paragraphs) or a code block (a pre/code
// block), and nothing otherwise, so the editor pastes it plain.
//
// Text with anything that looks like a secret always stays plain. Pure apart
// from the clock; any thread may call it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/errors/errors.h"

namespace quillory {

// `body_too_large` for a text, or an answer, over 1,048,576 bytes of body.
[[nodiscard]] Result<std::optional<std::string>> smart_paste_convert(std::string_view text);

}  // namespace quillory
