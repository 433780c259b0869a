#include "core/sync/cycle/stack_exists.h"

#include "core/store/query.h"
#include "core/store/row_queries.h"
#include "core/ulid.h"

namespace quillory {

Result<bool> sync_stack_exists(Connection& conn, std::string_view stack_id) {
  if (!ulid_is_valid(stack_id)) return false;
  return core_result(query_row_exists_by_text(conn, "SELECT EXISTS(SELECT 1 FROM stacks WHERE id = ?1)", stack_id));
}

}  // namespace quillory
