// The stamp of a stack's last manual note order, which sync compares to
// settle two PCs' orders. A body: the caller's connection inside the
// caller's write transaction.
#pragma once

#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/time/time.h"

namespace quillory {

// Sets the stack's order stamp (no stack with the id: nothing changes).
[[nodiscard]] Status stack_set_order_stamp(Connection& conn, std::string_view stack_id, const Stamp& stamp);

}  // namespace quillory
