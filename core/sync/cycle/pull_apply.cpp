/*
 * Turns the files fetched from other PCs into changes to the local stack. The guard runs first
 * and, when it returns true, the caller must stop and let the user answer. Otherwise
 * sync_pull_apply gathers the versions and notes to withhold, applies each PC's files in turn, and
 * merges orders and stack properties once the notes are in. The results travel in shared objects:
 * `applied` collects across PCs, each pull's `retry` and `notes` are rewritten for the steps that
 * follow, and the report learns what changed.
 */
#include "core/sync/cycle/pull_apply.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "core/sync/cycle/deletion_guard.h"
#include "core/sync/cycle/note_apply.h"
#include "core/sync/cycle/note_restamp.h"
#include "core/sync/cycle/pull_catch_up.h"
#include "core/sync/cycle/pull_prepare.h"
#include "core/sync/cycle/stack_order.h"
#include "core/sync/cycle/stack_props.h"
#include "core/sync/reads/pass_reads.h"

namespace quillory {

namespace {


// Merging the peers' records means that a deletion withheld from one PC is also withheld when
// another PC passes on the same version. Equal versions may repeat, which does no harm because the
// lists are only searched.
NoteVersions kept_union_of(const PeerMap& cursors) {
  NoteVersions out;
  for (const auto& [device, peer] : cursors) {
    for (const auto& [id, vv] : peer.kept) out[id].push_back(vv);
  }
  return out;
}

// A name in a head read by this pull wins over the remembered one, which may be out of date. The
// result is nullopt when neither has a name.
std::optional<std::string> device_name(const SyncPassContext& ctx, const std::vector<DevicePull>& pulls,
                                       const std::string& device) {
  for (const DevicePull& pull : pulls) {
    if (pull.device == device && pull.head && pull.head->name) return pull.head->name;
  }
  const auto found = ctx.state.cursors.find(device);
  return found != ctx.state.cursors.end() ? found->second.name : std::nullopt;
}

// A note kept here over a version that leaves for a stack this PC lacks is
// owed under the seq it was fetched for: the read cursor stays below it, so
// the device keeps that file on the drive until it is taken in (once the
// local change is pushed). Without a seq the cursor moves past the file, the
// device may tidy it away, and the note would stay in this stack for good.
std::optional<std::uint64_t> retry_seq(const DevicePull& pull, const PullRecord& record) {
  // Other outcomes are owed without a seq. For a note kept here that was fetched under seq 7, the
  // result is 7 and the read cursor can get no further than 6.
  if (!std::holds_alternative<apply_outcome::LocalKept>(record.outcome)) return std::nullopt;
  const auto fetched = pull.applied.find(record.note_id);
  return fetched != pull.applied.end() ? fetched->second : std::nullopt;
}

// Splits the PC's files in two: withheld deletions become a fresh local version, and the rest are
// applied as a batch. Only the second group goes back into `pull.notes`, so a withheld deletion
// does not count later as a file taken in.
PullStepStatus apply_device(SyncPassContext& ctx, DevicePull& pull, PullApplied& applied) {
  std::vector<NoteFile> files;
  for (NoteFile& file : pull.notes) {
    if (!sync_pull_withheld(file, applied)) {
      files.push_back(std::move(file));
      continue;
    }
    QUILLORY_TRY(sync_note_restamp_tx(ctx.store, ctx.stack_id, ctx.device_id, file));
    applied.restamped.insert(file.id);
  }
  pull.notes.clear();
  QUILLORY_TRY_ASSIGN(auto batch,
                      sync_apply_note_batch(ctx.store, ctx.stack_id, files, ctx.recovery == RecoveryMode::catch_up));
  // Each file yields at most one record, and none when it was settled. Five files with two records
  // mean three were settled, so the views need refreshing; with no files the test is false.
  if (batch.records.size() < files.size()) ctx.report.notes_and_tags_changed = true;
  // Each note left over is owed again, and an earlier entry for the same note is replaced.
  for (const PullRecord& record : batch.records) pull.retry[record.note_id] = retry_seq(pull, record);
  sync_pull_record(applied, ctx.report, batch);
  pull.notes = std::move(files);
  return {};
}

// The order and the head are read separately, so either may be absent. An order that did not parse
// is skipped here, though its tag is still remembered in the peer record.
PullStepStatus apply_stack(SyncPassContext& ctx, const DevicePull& pull) {
  if (pull.order && pull.order->parsed) {
    QUILLORY_TRY_ASSIGN(auto wrote, sync_stack_order_apply(ctx.store, *pull.order->parsed, ctx.stack_id));
    if (wrote) ctx.report.notes_and_tags_changed = true;
  }
  if (pull.head) {
    QUILLORY_TRY_ASSIGN(auto changed, sync_stack_props_apply(ctx.store, pull.head->stack, ctx.stack_id));
    if (changed) ctx.report.stack_changed = true;
  }
  return {};
}

}  // namespace

Result<NoteBatchApplied> sync_apply_note_batch(const Store& store, std::string_view stack_id,
                                               std::span<const NoteFile> files, bool first_in_pull) {
  NoteBatchApplied out;
  for (const NoteFile& file : files) {
    // A failure returns at once and drops the outcomes gathered so far, although the files before
    // it are already committed.
    QUILLORY_TRY_ASSIGN(auto outcome, sync_apply_note_tx(store, stack_id, file, first_in_pull));
    if (std::holds_alternative<apply_outcome::Done>(outcome)) continue;
    if (std::holds_alternative<apply_outcome::PlainRemoved>(outcome)) {
      out.sealed.push_back(file.id);
      continue;
    }
    out.records.push_back(PullRecord{file.id, std::move(outcome)});
  }
  return out;
}

// A file that does not remove the note passes even if the user chose to keep that note. The keep
// list holds for any version, but a remembered version must match exactly: after a deletion at
// version 1 was withheld, one at version 2 is a new decision and goes through.
bool sync_pull_withheld(const NoteFile& file, const PullApplied& applied) {
  if (!sync_file_removes_note(file)) return false;
  if (applied.keep.contains(file.id)) return true;
  const auto kept = applied.kept_union.find(file.id);
  return kept != applied.kept_union.end() && std::ranges::find(kept->second, file.vv) != kept->second.end();
}

// Two records are the same when both note and outcome match. Kept, too large and kept again for
// one note leave two records. The search covers only that note's own outcomes, so it stays short
// however many notes arrive.
void sync_pull_record(PullApplied& applied, SyncRunReport& report, const NoteBatchApplied& batch) {
  for (const PullRecord& record : batch.records) {
    std::vector<ApplyOutcome>& outcomes = applied.recorded[record.note_id];
    if (std::ranges::find(outcomes, record.outcome) != outcomes.end()) continue;
    outcomes.push_back(record.outcome);
    applied.records.push_back(record);
  }
  if (batch.sealed.empty()) return;
  // The first pull of the pass may have left arrivals in the report already.
  if (!applied.sealed_known) {
    applied.sealed_known.emplace(report.sealed_arrivals.begin(), report.sealed_arrivals.end());
  }
  for (const std::string& id : batch.sealed) {
    // The set decides whether an id is new, while the list keeps the order of arrival.
    if (applied.sealed_known->insert(id).second) report.sealed_arrivals.push_back(id);
  }
}

PullStepResult<bool> sync_pull_guard(SyncPassContext& ctx, const std::vector<DevicePull>& pulls,
                                 const std::optional<DeletionAnswer>& answer) {
  const auto candidates = sync_pull_removal_candidates(pulls, answer);
  if (candidates.empty()) return false;
  std::set<std::string> ids;
  for (const auto& [id, sources] : candidates) ids.insert(id);
  // Only candidates that are in this stack count, so tombstones for notes this PC does not have
  // cannot trip the guard.
  QUILLORY_TRY_ASSIGN(auto counted, sync_stack_note_count(ctx.store, ctx.stack_id, ids));
  // In a stack of 12, three removals are more than a fifth and hold the pull, while two let it
  // proceed.
  if (!sync_deletion_guard_holds(counted.in_stack.size(), counted.count)) return false;

  HeldDeletions held{.stack = ctx.stack_id, .notes = counted.in_stack, .devices = {}};
  std::ranges::sort(held.notes);
  std::set<std::string> devices;
  for (const std::string& id : held.notes) {
    // The ids counted were taken from `candidates`, so the look-up finds each one. The set names a
    // PC once even when it removes many notes.
    const auto& sources = candidates.at(id);
    devices.insert(sources.begin(), sources.end());
  }
  for (const std::string& device : devices) held.devices.push_back({device, device_name(ctx, pulls, device)});
  ctx.report.kept_pull_record = std::move(held);
  return true;
}

PullStepStatus sync_pull_apply(SyncPassContext& ctx, std::vector<DevicePull>& pulls,
                           const std::optional<DeletionAnswer>& answer, PullApplied& applied) {
  // This and the keep list must be filled before any file is applied, because sync_pull_withheld
  // reads both.
  applied.kept_union = kept_union_of(ctx.state.cursors);
  if (answer) applied.keep.insert(answer->keep.begin(), answer->keep.end());
  std::vector<RecoveryFile> recovered;
  if (ctx.recovery == RecoveryMode::catch_up) {
    QUILLORY_TRY_ASSIGN(auto applied_first, sync_pull_catch_up_apply(ctx, pulls, applied));
    recovered = std::move(applied_first);
  }
  for (DevicePull& pull : pulls) QUILLORY_TRY(apply_device(ctx, pull, applied));
  // The recovery files were applied above, so they rejoin their pulls only after the loop;
  // earlier, apply_device would apply them a second time. `file.pull` is a position in `pulls`,
  // which must therefore keep its order until here.
  for (RecoveryFile& file : recovered) pulls[file.pull].notes.push_back(std::move(file.file));
  if (!applied.restamped.empty()) ctx.report.notes_and_tags_changed = true;
  // A separate loop, so that when one PC's order is merged, the notes that arrived from the other
  // PCs are already in the stack.
  for (const DevicePull& pull : pulls) QUILLORY_TRY(apply_stack(ctx, pull));
  return {};
}

}  // namespace quillory
