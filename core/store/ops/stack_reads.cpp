/*
 * Small stack reads, each run on the connection store_read hands in. They differ in what a missing
 * stack becomes: the sync read answers an absent value, the order-stamp read fails.
 */
#include "core/store/ops/stack_reads.h"

#include "core/clock.h"
#include "core/store/enum_columns.h"
#include "core/store/query.h"

namespace quillory {

Result<std::vector<std::string>> store_read_stack_ids_by_sync(const Store& store, StackSync sync) {
  return store_read(store, [&](Connection& c) { return stacks_ids_by_sync(c, sync); });
}

Result<std::optional<StackSync>> store_read_stack_sync(const Store& store, std::string_view stack_id) {
  return store_read(store, [&](Connection& c) {
    return absent_if_no_row(query_row(c, "SELECT sync FROM stacks WHERE id = ?1", {stack_id},
                                      [](const Row& r) { return column_stack_sync(r, 0); }));
  });
}

Result<std::optional<Stamp>> store_read_stack_order_stamp(const Store& store, std::string_view stack_id) {
  return store_read(store, [&](Connection& c) {
    // core_result keeps a missing row as a `db` failure, so none here means the stack exists but
    // has no readable stamp.
    return core_result(query_row(c, "SELECT order_stamp FROM stacks WHERE id = ?1", {stack_id},
                                 [](const Row& r) { return row_get_opt_stamp(r, 0); }));
  });
}

}  // namespace quillory
