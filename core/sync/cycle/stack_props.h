// A synced stack's five properties between the store and other PCs: read
// from the stacks row as StackFields, and another PC's fields merged in,
// field by field by stamp, writing only the fields whose winner differs.
//
// What another PC sends is checked like local input before it can win: a
// name is trimmed; a theme that breaks the theme-id rule is no theme and no
// stamp (as joining a stack stores it); a field's other members, which the
// stacks row cannot hold, are dropped. Applying changes no modified_at and
// writes no change_log row. The apply is one write transaction under the
// connection lock; a failure rolls it back whole, the clock's advance too.
#pragma once

#include <string_view>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/store.h"
#include "core/sync/stack_fields.h"

namespace quillory {

// `not_found` without the stack; a stored view or colour outside their words is `db`.
[[nodiscard]] Result<StackFields> sync_stack_props_read(Connection& conn, std::string_view stack_id);
[[nodiscard]] Result<StackFields> store_read_stack_fields(const Store& store, std::string_view stack_id);

// Another PC's fields as this store may take them (see above).
[[nodiscard]] StackFields sync_stack_props_from_remote(StackFields remote);

// Answers whether any field changed.
[[nodiscard]] Result<bool> sync_stack_props_apply(const Store& store, const StackFields& remote,
                                                  std::string_view stack_id);

}  // namespace quillory
