// Store reads of the stacks table that sync and the sign-out path ask for one
// at a time: the stacks of one drive, a stack's sync choice and the stamp of
// its note order.
//
// The whole list, the list with live-note counts and one stack by id are
// store_stack_list, stacks_list_with_counts and store_stack_get
// (stack_rows.h).
//
// Each is one store read: the connection lock, no transaction. The sync pass
// calls the last two for every stack, so their statements stay in the
// connection's statement cache. Any thread of the blocking pool or the sync
// worker may call them with a shared Store.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/json/store_enums.h"
#include "core/store/store.h"
#include "core/time/time.h"

namespace quillory {

// The ids of the stacks synced with `sync`, in tab order (sort, then id).
[[nodiscard]] Result<std::vector<std::string>> store_read_stack_ids_by_sync(const Store& store, StackSync sync);

// The stack's sync choice; none when no stack has the id. A stored word other
// than off, drive or onedrive is `db`.
[[nodiscard]] Result<std::optional<StackSync>> store_read_stack_sync(const Store& store, std::string_view stack_id);

// The stamp of the stack's last order change; none when the column is NULL or
// holds anything but a stamp of a well-formed device. `db` when no stack has
// the id: sync asks only about stacks it knows, so a missing one is damage.
[[nodiscard]] Result<std::optional<Stamp>> store_read_stack_order_stamp(const Store& store, std::string_view stack_id);

}  // namespace quillory
