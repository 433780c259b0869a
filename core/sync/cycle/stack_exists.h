// Whether a stack id from another PC's version names a stack of this store.
#pragma once

#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

// True only for a text of 26 ULID characters (either case) with a row in
// `stacks`; anything else is false without a query.
[[nodiscard]] Result<bool> sync_stack_exists(Connection& conn, std::string_view stack_id);

}  // namespace quillory
