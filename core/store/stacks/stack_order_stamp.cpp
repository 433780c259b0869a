#include "core/store/stacks/stack_order_stamp.h"

#include "core/store/clock.h"
#include "core/store/query.h"
#include "core/store/records/stamp_json.h"

namespace quillory {

Result<std::optional<Stamp>> stack_order_stamp(Connection& conn, std::string_view stack_id) {
  QUILLORY_TRY_ASSIGN(auto text,
                      error_if_no_row(query_row(conn, "SELECT order_stamp FROM stacks WHERE id = ?1", {stack_id},
                                                [](const Row& r) { return r.lenient_text(0); }),
                                      CoreError::not_found()));
  if (!text) return std::optional<Stamp>();
  return stamp_from_json(*text);
}

Status stack_set_order_stamp(Connection& conn, std::string_view stack_id, const std::optional<Stamp>& stamp) {
  QUILLORY_TRY(execute(conn, "UPDATE stacks SET order_stamp = ?1 WHERE id = ?2",
                       {stamp_to_column_text(stamp), stack_id}));
  return {};
}

}  // namespace quillory
