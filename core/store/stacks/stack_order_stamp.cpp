/*
 * Stores a stack's order stamp as column text; the statement's success value is not looked at, so
 * an unknown id also succeeds.
 */
#include "core/store/stacks/stack_order_stamp.h"

#include "core/store/query.h"
#include "core/store/records/stamp_json.h"

namespace quillory {

Status stack_set_order_stamp(Connection& conn, std::string_view stack_id, const Stamp& stamp) {
  QUILLORY_TRY(core_result(
      execute(conn, "UPDATE stacks SET order_stamp = ?1 WHERE id = ?2", {stamp_to_column_text(stamp), stack_id})));
  return {};
}

}  // namespace quillory
