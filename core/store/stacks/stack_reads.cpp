/*
 * Runs small stack queries through store_read for callers that hold a Store rather than a
 * connection. The first two hand over to the connection-level functions of stack_rows, and the
 * third has its own statement.
 */
#include "core/store/stacks/stack_rows.h"
#include "core/store/stacks/stack_reads.h"

#include "core/store/clock.h"
#include "core/store/enum_columns.h"
#include "core/store/query.h"

namespace quillory {

Result<std::vector<std::string>> store_read_stack_ids_by_sync(const Store& store, StackSync sync) {
  return store_read(store, [&](Connection& c) { return stacks_ids_by_sync(c, sync); });
}

Result<std::optional<StackSync>> store_read_stack_sync(const Store& store, std::string_view stack_id) {
  return store_read(store, [&](Connection& c) {
    return store_stack_sync(c, stack_id);
  });
}

Result<std::optional<Stamp>> store_read_stack_order_stamp(const Store& store, std::string_view stack_id) {
  return store_read(store, [&](Connection& c) {
    // No row is an error here, unlike in the sync read above; only the column's content is read
    // leniently.
    return core_result(query_row(c, "SELECT order_stamp FROM stacks WHERE id = ?1", {stack_id},
                                 [](const Row& r) { return row_get_opt_stamp(r, 0); }));
  });
}

}  // namespace quillory
