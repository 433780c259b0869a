// Writing one code point as UTF-8. Pure; any thread.
#pragma once

#include <string>

namespace quillory {

// Appends `cp` as UTF-8 (no check that it is a scalar value).
void text_append_utf8(std::string& out, char32_t cp);

}  // namespace quillory
