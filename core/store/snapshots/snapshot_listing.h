// Reading snapshot folders back: the entries of a folder that holds
// snapshots, in their fixed order, and the description of one entry. Neither
// takes the store's connection lock: only folders and snapshot databases,
// each opened read-only on a connection of its own, are read.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/snapshots/snapshot_records.h"

namespace quillory {

// A missing folder (or a file in its place) lists nothing. Names that are
// not valid UTF-8 and "incomplete-" + a snapshot name are left out; other
// files and unparsable folder names are `unrecognized`. Order: dated ones
// latest first (ties by name), then undated ones by name. `io` when the
// folder or one of its entries cannot be read.
[[nodiscard]] Result<std::vector<SnapshotEntry>> backup_snapshot_entries(const std::filesystem::path& folder);

// Never fails: every problem goes into the warning.
[[nodiscard]] Snapshot backup_snapshot_describe(const SnapshotEntry& entry);

// Sets the warning to `text`, or appends "; " and `text` to the one there.
void backup_warning_append(Snapshot& snapshot, std::string_view text);

}  // namespace quillory
