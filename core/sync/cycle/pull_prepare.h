// What a pull settles about the fetched note files before it applies any:
// in a pull that put notes off, tombstones wait for a later pull; a
// tombstone that a live copy from another PC has already seen past is
// dropped; and the notes the files would remove are gathered for the
// mass-deletion guard. Pure functions over the pull's per-PC records; any
// thread.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/sync/cycle/deletion_answer.h"
#include "core/sync/cycle/device_pull.h"

namespace quillory {

// A file that removes the local note when applied: a tombstone, or a version whose body was withdrawn.
[[nodiscard]] bool sync_file_removes_note(const NoteFile& file);

// An incomplete pull applies no tombstone: each goes back to its PC's retry
// list under the seq it was fetched for; every copy of a recovery note whose
// tombstone waits waits with it, without a seq.
void sync_pull_defer_tombstones(std::vector<DevicePull>& pulls, const std::set<std::string>& recovery_set);

// Drops each tombstone whose version some live copy fetched in this pull covers.
void sync_pull_drop_obsolete_tombstones(std::vector<DevicePull>& pulls);

// Note id -> the PCs whose files would remove it, leaving out notes the
// user already answered for and this PC's own folder.
[[nodiscard]] std::map<std::string, std::set<std::string>> sync_pull_removal_candidates(
    const std::vector<DevicePull>& pulls, const std::optional<DeletionAnswer>& answer);

}  // namespace quillory
