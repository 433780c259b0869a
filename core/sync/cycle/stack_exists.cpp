/*
 * Answers whether a stack id can be used here, checking its form first so that malformed text
 * costs no query.
 */
#include "core/sync/cycle/stack_exists.h"

#include "core/store/stacks/stack_rows.h"
#include "core/store/query.h"
#include "core/store/row_queries.h"
#include "core/ids/ulid.h"

namespace quillory {

Result<bool> sync_stack_exists(Connection& conn, std::string_view stack_id) {
  if (!ulid_text_is_valid(stack_id)) return false;
  return store_stack_exists(conn, stack_id);
}

}  // namespace quillory
