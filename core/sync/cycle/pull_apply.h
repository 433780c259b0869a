// The applying half of a pull: the mass-deletion guard over what the fetched
// files would remove, then each PC's files applied one note per write
// transaction, deletions the user kept (or this PC withheld before) turned
// into a fresh local version instead, and each PC's manual order and stack
// properties merged in.
//
// The guard counts every local note of the stack that a fetched tombstone or
// withdrawn body would remove. When more than 50 would go, or more than a
// fifth of a stack of at least 10, nothing is applied and the notes are
// handed to the user as HeldDeletions; the notes the user answered for no
// longer count. Runs on the pass's thread.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/store.h"
#include "core/sync/cycle/deletion_answer.h"
#include "core/sync/cycle/device_pull.h"
#include "core/sync/cycle/pass_context.h"
#include "core/sync/cycle/peer_after_pull.h"
#include "core/sync/cycle/pull_step.h"

namespace quillory {

struct NoteBatchApplied {
  std::vector<PullRecord> records;  // outcomes left for the user or a later pull
  std::vector<std::string> sealed;  // notes whose plain body gave way to a sealed one
};

// Applies the files one by one, each in its own write transaction, and stops
// at the first store failure (the files before it stay applied).
[[nodiscard]] Result<NoteBatchApplied> sync_apply_note_batch(const Store& store, std::string_view stack_id,
                                                             std::span<const NoteFile> files, bool first_in_pull);

// What the applying gathers across PCs.
struct PullApplied {
  std::vector<PullRecord> records;     // no two equal
  std::set<std::string> restamped;     // kept over a pulled deletion
  NoteVersions kept_union;             // the withheld versions every peer remembers, by note
  std::set<std::string, std::less<>> keep;  // the notes the user's answer keeps
  // What `records` and the report's sealed arrivals already hold, so that a
  // pull that settles tens of thousands of notes asks about each in one look-up.
  std::map<std::string, std::vector<ApplyOutcome>, std::less<>> recorded;
  std::optional<std::set<std::string, std::less<>>> sealed_known;
};

// A removing file that this PC withholds: named in the keep list, or a version already withheld.
[[nodiscard]] bool sync_pull_withheld(const NoteFile& file, const PullApplied& applied);

void sync_pull_record(PullApplied& applied, SyncRunReport& report, const NoteBatchApplied& batch);

// The guard: true (and the report's kept pull record set) when the pull must wait for the user.
[[nodiscard]] PullStepResult<bool> sync_pull_guard(SyncPassContext& ctx, const std::vector<DevicePull>& pulls,
                                               const std::optional<DeletionAnswer>& answer);

// Applies the notes (the recovery notes first in a catch-up), then each PC's order and properties.
[[nodiscard]] PullStepStatus sync_pull_apply(SyncPassContext& ctx, std::vector<DevicePull>& pulls,
                                         const std::optional<DeletionAnswer>& answer, PullApplied& applied);

}  // namespace quillory
