// The catch-up part of a pull, after this PC's store was restored from a
// backup: this PC's own head and order files are read back from the drive,
// and the notes the recovery checks named are fetched from every folder
// that has them, this PC's own included, and applied before anything else,
// the copy with the newest body first. A copy after a first one that could
// not be settled waits for a later pull. Runs on the pass's thread.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/sync/cycle/deletion_answer.h"
#include "core/sync/cycle/device_pull.h"
#include "core/sync/cycle/pass_context.h"
#include "core/sync/cycle/pull_apply.h"
#include "core/sync/cycle/pull_step.h"

namespace quillory {

// Adds this PC's own record (last) and the recovery notes to the records
// they came from, within the byte budget (the first note always).
[[nodiscard]] PullStepStatus sync_pull_catch_up_read(SyncPassContext& ctx, std::vector<DevicePull>& pulls);

// A recovery note's file that was applied, and the record it came from.
struct RecoveryFile {
  std::size_t pull = 0;
  NoteFile file;
};

// Takes the recovery notes out of the records and applies them in order;
// answers the applied files, to be given back to their records.
[[nodiscard]] PullStepResult<std::vector<RecoveryFile>> sync_pull_catch_up_apply(
    SyncPassContext& ctx, std::vector<DevicePull>& pulls, PullApplied& applied);

}  // namespace quillory
