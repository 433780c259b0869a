// The snapshot store opening takes before it upgrades an old database, and
// the tidying of snapshot folders that opening does.
//
// Only a database whose schema version lies strictly between 0 and the
// target gets one: a new file has nothing to lose and an up-to-date one is not
// upgraded. It is an ordinary "pre-migration-" snapshot, written on the
// opening connection (no Store exists yet) and finished; opening discards it
// again once the upgrade has succeeded (backup_snapshot_discard).
#pragma once

#include <filesystem>
#include <optional>

#include <sqlite3.h>

#include "core/errors/errors.h"
#include "core/store/snapshots/snapshot_writer.h"

namespace quillory {

// The finished snapshot's folder, or none. `busy` / `db` when the version
// cannot be read; `pre_migration_backup` (carrying the `backups` folder and
// the failure's user message) when the snapshot cannot be written.
[[nodiscard]] Result<std::optional<std::filesystem::path>> backup_before_migration(
    sqlite3* conn, const std::filesystem::path& data_dir, int target_version, SnapshotCopyScrub scrub);

// Removes every "incomplete-" + snapshot name folder of `backups`: at store
// opening no snapshot of this data folder is being written. Best effort.
void backup_clear_unfinished(const std::filesystem::path& backups_dir);

}  // namespace quillory
