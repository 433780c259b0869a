/*
 * Clears the sync picture records from a database copy and, only when an import is still pending
 * there, drops its change-log rows and then its notes.
 */
#include "core/opening/snapshot_copy_scrub.h"

#include "core/store/change_log/change_log_rows.h"
#include "core/store/notes/import_pending_rows.h"
#include "core/store/sync_tables/sync_blob_copy.h"

namespace quillory {

Status store_snapshot_copy_scrub(sqlite3* copy) {
  QUILLORY_TRY(sync_blob_clear_in_copy(copy));
  QUILLORY_TRY_ASSIGN(const bool pending, import_pending_in_copy(copy));
  if (!pending) return {};
  QUILLORY_TRY(change_log_drop_pending_in_copy(copy));
  return import_pending_drop_in_copy(copy);
}

}  // namespace quillory
