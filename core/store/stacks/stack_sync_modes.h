// The stacks' sync choices written back as a restore carries them over.
#pragma once

#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

// Turns sync off for every stack.
[[nodiscard]] Status stacks_set_sync_all_off(Connection& conn);

// Stores the stack's sync word as given (a word read from the same column).
[[nodiscard]] Status stack_set_sync_word(Connection& conn, std::string_view stack_id, std::string_view sync);

}  // namespace quillory
