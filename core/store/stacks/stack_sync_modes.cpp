/*
 * Overwrites the sync column alone, for all stacks or for one, leaving stamps, modified_at and
 * sync bookkeeping as they are.
 */
#include "core/store/stacks/stack_sync_modes.h"

#include "core/store/query.h"

namespace quillory {

Status stacks_set_sync_all_off(Connection& conn) { return exec(conn, "UPDATE stacks SET sync = 'off'", {}); }

Status stack_set_sync_word(Connection& conn, std::string_view stack_id, std::string_view sync) {
  return exec(conn, "UPDATE stacks SET sync = ?2 WHERE id = ?1", {stack_id, sync});
}

}  // namespace quillory
