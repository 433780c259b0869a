// The sync state a snapshot never carries: the rows of `sync_blob` (which
// pictures this PC has placed on the drive), removed from a freshly written
// database copy. Works on a bare connection of the copy, which no Store owns;
// it is the snapshot writer's scrub (SnapshotCopyScrub).
#pragma once

#include <sqlite3.h>

#include "core/errors/errors.h"

namespace quillory {

// When the copy has a `sync_blob` table: secure_delete on, then every row
// deleted. A copy from before that table changes nothing. `busy` / `db`.
[[nodiscard]] Status sync_blob_clear_in_copy(sqlite3* copy);

}  // namespace quillory
