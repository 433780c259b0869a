// How many of a stack's notes sync holds for the user's answer: the number
// the sync panel shows for the stack after each pass. One store read (the
// connection lock, no transaction); failures are `busy` or `db`.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/store.h"

namespace quillory {

[[nodiscard]] Result<std::uint64_t> sync_stack_held_count(const Store& store, std::string_view stack_id);

}  // namespace quillory
