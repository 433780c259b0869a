// Listing and deleting the store's snapshots.
#include "core/backup/snapshot_catalog.h"

#include "core/store/snapshots/snapshot_files.h"
#include "core/store/snapshots/snapshot_listing.h"

namespace quillory {

Result<std::vector<Snapshot>> backup_list_snapshots(const Store& store) {
  // The folder is read again on each call, so the list shows what is on disk now.
  QUILLORY_TRY_ASSIGN(auto entries, backup_snapshot_entries(store_backups_dir(store)));
  std::vector<Snapshot> snapshots;
  snapshots.reserve(entries.size());
  for (const auto& entry : entries) snapshots.push_back(backup_snapshot_describe(entry));
  return snapshots;
}

// The id is only compared with listed names and never joined into a path, so one such as "../x"
// cannot reach outside the folder.
Status backup_delete_snapshot(const Store& store, std::string_view id) {
  QUILLORY_TRY_ASSIGN(auto entries, backup_snapshot_entries(store_backups_dir(store)));
  for (const auto& entry : entries) {
    if (entry.name == id) return backup_snapshot_discard(entry.path);
  }
  return fail(CoreError::not_found());
}

}  // namespace quillory
