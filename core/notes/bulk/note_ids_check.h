// The check every many-note action makes of the ids it is given before it
// touches the store: between 1 and kNoteIdsMax ids, none twice (exact text
// comparison). One place for the rule and its message, so merge and bulk
// actions refuse the same lists with the same words.
//
// Pure; any thread.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "core/errors/errors.h"

namespace quillory {

// The most notes one action may name.
inline constexpr std::size_t kNoteIdsMax = 10'000;

// `invalid_input` "Choose between 1 and 10,000 distinct notes." for an empty
// list, a list longer than kNoteIdsMax, or one that names a note twice.
[[nodiscard]] Status note_ids_check(std::span<const std::string> note_ids);

}  // namespace quillory
