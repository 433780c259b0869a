// The stamp of a stack's manual order (`stacks.order_stamp`): set when the
// user reorders the stack, or when a merge with another PC's order file
// changes it.
#pragma once

#include <optional>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/time/time.h"

namespace quillory {

// The stack's order stamp; none when unset or unreadable, `not_found` when
// there is no such stack.
[[nodiscard]] Result<std::optional<Stamp>> stack_order_stamp(Connection& conn, std::string_view stack_id);

// Sets the stack's order stamp (none for NULL). Inside the caller's write
// transaction; `busy` or `db`.
[[nodiscard]] Status stack_set_order_stamp(Connection& conn, std::string_view stack_id,
                                           const std::optional<Stamp>& stamp);

}  // namespace quillory
