// The pre-upgrade snapshot and the clearing of unfinished snapshot folders.
#include "core/store/snapshots/pre_migration_snapshot.h"

#include <stdio.h>

#include <cerrno>
#include <string>

#include "core/store/snapshots/snapshot_files.h"
#include "core/store/snapshots/snapshot_finish.h"
#include "core/store/snapshots/snapshot_names.h"
#include "core/store/snapshots/snapshot_writer.h"

namespace quillory {

namespace {

// Copies an earlier build wrote under its own unfinished name.
constexpr std::string_view kOlderUnfinishedPrefix = ".unfinished-pre-migration-";

}  // namespace

Result<std::optional<std::filesystem::path>> backup_before_migration(sqlite3* conn,
                                                                      const std::filesystem::path& data_dir,
                                                                      int target_version,
                                                                      SnapshotCopyScrub scrub) {
  QUILLORY_TRY_ASSIGN(auto version, snapshot_query_int(conn, "PRAGMA user_version"));
  // With a target of 5, versions 1 to 4 go on, while 0, 5 and 6 return none before the backups
  // folder is touched.
  if (version <= 0 || version >= target_version) return std::optional<std::filesystem::path>();
  const auto backups = data_dir / "backups";
  // The lambda gathers failures of both writing and finishing into one result, since the TRY
  // macros return only from the lambda. Either failure then becomes the same pre_migration_backup
  // error below.
  auto snapshot = [&]() -> Result<Snapshot> {
    QUILLORY_TRY_ASSIGN(auto pending, backup_snapshot_write(conn, data_dir, backups, kPreMigrationPrefix, time_now_ms(), scrub));
    return backup_snapshot_finish(pending);
  }();
  if (!snapshot) {
    return fail(CoreError::pre_migration_backup(backups.string(), std::string(snapshot.error().user_message())));
  }
  return std::optional<std::filesystem::path>(std::filesystem::path(snapshot->path));
}

void backup_clear_unfinished(const std::filesystem::path& backups_dir) {
  std::error_code ec;
  // With the error_code form a backups folder that does not exist ends the call quietly instead of
  // throwing.
  std::filesystem::directory_iterator it(backups_dir, ec);
  if (ec) return;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    // Finished snapshots match neither form of name and stay. The result of each removal is
    // ignored, so one folder that cannot be removed does not keep the others from being tried.
    if (backup_is_incomplete_name(name) || name.starts_with(kOlderUnfinishedPrefix)) {
      (void)backup_remove_tree(entry.path());
    }
  }
}

}  // namespace quillory
