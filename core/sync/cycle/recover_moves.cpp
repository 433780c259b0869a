// Stand-in for the recovery checks until they land: a rejoin marks each of
// the batch's notes that lies in the stack for pushing again; a catch-up
// names nothing.
#include "core/sync/cycle/recover_moves.h"

#include "core/store/query.h"
#include "core/sync/cycle/change_log_marks.h"

namespace quillory {

Result<std::vector<std::string>> store_write_sync_note_moves(const Store& store, std::span<const std::string> note_ids,
                                                             RecoveryMode mode, std::string_view device_id,
                                                             std::string_view stack_id,
                                                             const std::set<std::string>& device_folders,
                                                             const std::set<std::string>& drive_notes) {
  (void)device_folders;
  (void)drive_notes;
  return store_write(store, [&](Connection& c) -> Result<std::vector<std::string>> {
    if (mode != RecoveryMode::rejoin) return std::vector<std::string>{};
    for (const auto& id : note_ids) {
      auto here = core_result(query_row(c, "SELECT EXISTS(SELECT 1 FROM notes WHERE id = ?1 AND stack_id = ?2)",
                                        {id, stack_id}, rows::bool0));
      if (!here) return fail(std::move(here.error()));
      if (*here) QUILLORY_TRY(change_log_mark_upsert(c, device_id, id, stack_id));
    }
    return std::vector<std::string>{};
  });
}

}  // namespace quillory
