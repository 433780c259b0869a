// What a snapshot's copy of the database never carries, removed from the copy
// before it is kept: this PC's record of the pictures it placed on the drive,
// and the notes of a file whose import had not finished when the copy was
// made (with their change-log rows), so a restored snapshot never shows part
// of a file. Runs on the copy's bare connection: the snapshot writer's scrub
// (SnapshotCopyScrub).
#pragma once

#include <sqlite3.h>

#include "core/errors/errors.h"

namespace quillory {

[[nodiscard]] Status store_snapshot_copy_scrub(sqlite3* copy);

}  // namespace quillory
