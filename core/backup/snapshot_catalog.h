// The snapshots of the store's `backups` folder as the page lists them, and
// the deletion of one of them by its id (the entry's name, byte for byte).
// Neither takes the connection lock.
#pragma once

#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/snapshots/snapshot_records.h"
#include "core/store/store.h"

namespace quillory {

// Each entry described, in entry order; `io` when `backups` cannot be read.
[[nodiscard]] Result<std::vector<Snapshot>> backup_list_snapshots(const Store& store);

// `not_found` for an id no listed entry has (an unfinished snapshot among
// them); `io` when the removal stops part-way. A link is removed, never followed.
[[nodiscard]] Status backup_delete_snapshot(const Store& store, std::string_view id);

}  // namespace quillory
