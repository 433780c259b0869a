// Restore: the open store replaced by a snapshot.
//
// The snapshot's database must be a sound Quillory database (integrity_check
// "ok", schema version 1 to the program's) before anything changes, and the
// snapshot must hold folders and regular files only: one with a link
// anywhere in it (its folder included) is refused as damaged, and every step
// reads it through descriptors that follow no link (snapshot_tree.h). The
// current store is then saved as a finished, flushed "pre-restore-" snapshot
// and closed; a copy of the snapshot's database is staged beside the live one
// as "quillory.db.restoring", flushed, checked again, stripped of the
// snapshot's sync identity, and only then renamed over the live file (the
// data folder flushed after). Until that rename the live database is the old
// one, untouched. The snapshot's pictures join the live ones. The store is
// opened again as the application opens it; when that fails, the pre-restore
// copy is put back the same way. This PC's backup settings, Claude connection
// setting and sync state are carried over into the restored store; a failure
// there becomes the outcome's warning.
//
// The caller holds the store exclusively (the slot's write lock) and hands
// the store over; it is closed whatever the answer.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors/errors.h"
#include "core/io/unflushed_folder.h"
#include "core/store/snapshots/snapshot_records.h"
#include "core/store/store.h"

namespace quillory {

struct RestoreOutcome {
  Store store;
  Snapshot snapshot;     // the one restored, described before anything changed
  Snapshot pre_restore;  // the store as it was
  std::optional<std::string> warning;
};

// `not_found` (no such entry), `backup` (no sound database there, or a link
// in the snapshot), `io`,
// `busy`, `db`, the reopening's error after a successful put-back, or
// `restore_not_rolled_back` naming the pre-restore folder. Whatever the
// answer, `unflushed` (when given) gets the data folder if its flush failed
// after the swap or the put-back renamed a file into it.
[[nodiscard]] Result<RestoreOutcome> backup_restore(Store store, std::string_view id,
                                                    UnflushedFolders* unflushed = nullptr);

// Whether the file opens read-only and its integrity_check answers "ok".
[[nodiscard]] Result<bool> backup_integrity_ok(const std::filesystem::path& database);

}  // namespace quillory
