// Bytes taken as UTF-8 the way the web's decoder takes them: each maximal
// invalid subpart (a stray continuation byte, a sequence cut short, an
// overlong form, an encoded surrogate) becomes one U+FFFD and decoding goes
// on. Valid UTF-8 comes back unchanged. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace quillory {

[[nodiscard]] std::string text_decode_utf8_lossy(std::string_view bytes);

}  // namespace quillory
