// The safety copy taken before an old database is upgraded.
//
// Only a database whose schema version lies strictly between 0 and the target
// gets one: a new file has nothing to lose and an up-to-date one is not
// upgraded. The copy is an online copy of the database into a folder named
// "pre-migration-" and the local time, inside `backups`; store opening deletes
// it again once the upgrade has succeeded. A copy is whole or absent: it is
// written and synced under an unfinished name and only then renamed into
// place; opening removes unfinished copies whose writer is gone.
#pragma once

#include <filesystem>
#include <optional>

#include "core/errors/errors.h"
#include "core/store/connection.h"

namespace quillory {

// Answers the folder of the copy it made, or none. `busy` / `db` when the
// version cannot be read; `pre_migration_backup` (carrying the `backups`
// folder and the copy's own user message) when the copy fails.
[[nodiscard]] Result<std::optional<std::filesystem::path>> backup_before_migration(
    Connection& conn, const std::filesystem::path& data_dir, int target_version);

// Removes the unfinished copies in `backups` left by processes that no longer
// run (or by this one). Best effort: a folder that cannot go stays.
void remove_unfinished_pre_migration_copies(const std::filesystem::path& data_dir);

}  // namespace quillory
