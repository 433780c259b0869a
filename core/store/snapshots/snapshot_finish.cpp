// Giving a written snapshot its name.
#include "core/store/snapshots/snapshot_finish.h"

#include <string>

#include "core/store/snapshots/snapshot_files.h"
#include "core/store/snapshots/snapshot_listing.h"

namespace quillory {

// Publishes a written snapshot by renaming its folder, flushing the parent folder, and only then
// describing it from its final path.
Result<Snapshot> backup_snapshot_finish(const PendingSnapshot& pending) {
  QUILLORY_TRY(backup_rename_with_retry(pending.incomplete_folder, pending.final_folder));
  // Has to follow the rename, since what it makes durable is the changed entry in the parent
  // folder.
  QUILLORY_TRY(backup_fsync(pending.final_folder.parent_path(), true));
  Snapshot snapshot =
      backup_snapshot_describe(SnapshotEntry{pending.name, pending.final_folder, pending.kind, pending.time});
  if (pending.missing_pictures > 0) {
    snapshot.warning = std::to_string(pending.missing_pictures) +
                       " picture(s) could not be copied into this snapshot; the rest of it is complete";
  }
  return snapshot;
}

}  // namespace quillory
