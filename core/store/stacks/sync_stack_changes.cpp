#include "core/store/stacks/sync_stack_changes.h"

#include "core/store/query.h"

namespace quillory {

Status sync_stack_forget(Connection& conn, std::string_view stack_id) {
  for (std::string_view sql : {"DELETE FROM sync_stack WHERE stack_id = ?1", "DELETE FROM sync_note WHERE stack_id = ?1",
                               "DELETE FROM sync_blob WHERE stack_id = ?1"}) {
    QUILLORY_TRY(exec(conn, sql, {stack_id}));
  }
  return {};
}

Status sync_stack_sync_changed(Connection& conn, std::string_view stack_id, StackSync old_sync, StackSync new_sync) {
  if (old_sync == new_sync) return {};
  if (new_sync == StackSync::off) {
    return exec(conn, "DELETE FROM sync_blob WHERE stack_id = ?1", {stack_id});
  }
  if (old_sync == StackSync::off) {
    QUILLORY_TRY_ASSIGN(auto provider,
                        absent_if_no_row(query_row(conn, "SELECT provider FROM sync_stack WHERE stack_id = ?1",
                                                   {stack_id}, rows::opt_text0)));
    if (provider && *provider && **provider == enum_name(new_sync)) {
      return exec(conn,
                 "UPDATE sync_stack SET recover = CASE WHEN recover = ?3 THEN recover ELSE ?2 END, "
                 "blobs_listed_at = NULL WHERE stack_id = ?1",
                 {stack_id, "rejoin", "catch_up"});
    }
  }
  return sync_stack_forget(conn, stack_id);
}

}  // namespace quillory
