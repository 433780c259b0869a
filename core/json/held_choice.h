// The user's answer for a note whose version from another PC sync holds back:
// take the other version (discard), keep the local content as a plain note
// (keep_plain), or keep it sealed on this PC (seal_here). Shared by the core
// that applies the answer and the page's argument reader.
#pragma once

#include <cstdint>

namespace quillory {

enum class HeldChoice : std::uint8_t { discard, keep_plain, seal_here };

}  // namespace quillory
