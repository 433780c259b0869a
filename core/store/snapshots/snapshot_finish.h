// Finishing a written snapshot: the rename from "incomplete-NAME" to NAME,
// the flush of the `backups` folder that makes the rename last, and the
// description of the finished folder.
#pragma once

#include "core/errors/errors.h"
#include "core/store/snapshots/snapshot_records.h"

namespace quillory {

// `io` when the rename fails (the incomplete folder is removed then) or the
// folder cannot be flushed. A warning counts the pictures not copied.
[[nodiscard]] Result<Snapshot> backup_snapshot_finish(const PendingSnapshot& pending);

}  // namespace quillory
