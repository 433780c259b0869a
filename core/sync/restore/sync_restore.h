// Keeping this PC's place on the drive true across a restore. The backup
// copy is stripped of this PC's identity and positions before it becomes the
// store (`sync_forget_on_restore`); once the restored store is open, the
// snapshot taken before the restore (sync_pending_summary_read) is written
// back over it (`sync_reset_after_restore`): the five sync settings, the
// clock (never backwards), each existing stack's sync choice, the sync
// tables, the re-write markers, every synced stack marked "catch_up", and a
// body change for each sealed note this PC stamped that the drive has not
// seen. No held version survives a restore.
//
// The reset needs the Store exclusively: it replaces the Store's device id
// after its commit. A failure of either operation rolls its transaction back
// whole and leaves the device id alone.
#pragma once

#include <filesystem>

#include "core/errors/errors.h"
#include "core/store/store.h"
#include "core/sync/status/sync_status.h"

namespace quillory {

// Opens the file on its own connection (no store has it open).
[[nodiscard]] Status sync_forget_on_restore(const std::filesystem::path& database);

[[nodiscard]] Status sync_reset_after_restore(Store& store, const SyncStateSnapshot& snapshot);

}  // namespace quillory
