/*
 * Matches a stack's sync rows to its new sync choice, dropping as little as the change allows; a
 * failed step returns at once, so undoing earlier deletes is left to the caller's transaction.
 */
#include "core/store/stacks/sync_stack_changes.h"

#include "core/store/query.h"
#include "core/store/sync_tables/sync_blob_rows.h"
#include "core/store/sync_tables/sync_note_rows.h"
#include "core/store/sync_tables/sync_stack_rows.h"

namespace quillory {

Status sync_stack_forget(Connection& conn, std::string_view stack_id) {
  QUILLORY_TRY(sync_stack_row_delete(conn, stack_id));
  QUILLORY_TRY(sync_note_rows_forget_stack(conn, stack_id));
  return sync_blob_rows_forget_stack(conn, stack_id);
}

Status sync_stack_sync_changed(Connection& conn, std::string_view stack_id, StackSync old_sync, StackSync new_sync) {
  if (old_sync == new_sync) return {};
  if (new_sync == StackSync::off) {
    // The sync_stack row must survive this, as its provider is what a later turn-on compares.
    return sync_blob_rows_forget_stack(conn, stack_id);
  }
  if (old_sync == StackSync::off) {
    // Two layers of optional: the outer is empty without a row, the inner when provider is NULL;
    // both fall through to the full forget.
    QUILLORY_TRY_ASSIGN(auto provider,
                        absent_if_no_row(query_row(conn, "SELECT provider FROM sync_stack WHERE stack_id = ?1",
                                                   {stack_id}, rows::opt_text0)));
    if (provider && *provider && **provider == enum_name(new_sync)) {
      return sync_stack_row_rejoin(conn, stack_id);
    }
  }
  return sync_stack_forget(conn, stack_id);
}

}  // namespace quillory
