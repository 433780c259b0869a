/*
 * Runs one pull for a stack: reads the other devices' files, prepares and guards the deletions
 * among them, applies the rest to the store, then settles cursors, superseded own files and state.
 * The steps share the list of device pulls and the pass context, and each relies on what the one
 * before left there. A drive error stops the pull; a core error fails it.
 */
#include "core/sync/cycle/stack_pull.h"

#include <algorithm>
#include <set>
#include <variant>

#include "core/sync/cycle/blob_fetch.h"
#include "core/sync/cycle/peer_after_pull.h"
#include "core/sync/cycle/pull_apply.h"
#include "core/sync/cycle/pull_catch_up.h"
#include "core/sync/cycle/pull_devices.h"
#include "core/sync/cycle/pull_prepare.h"
#include "core/sync/cycle/pull_reads.h"
#include "core/sync/cycle/pull_settle.h"

namespace quillory {

namespace {

// Whether a second pull after the push may settle what this one could not.
bool asks_for_more(const std::vector<PullRecord>& records) {
  // One record with another outcome is enough; no records at all means no second pull.
  return std::ranges::any_of(records, [](const PullRecord& r) {
    return !std::holds_alternative<apply_outcome::LocalKept>(r.outcome);
  });
}

PullStepResult<bool> pull_once(SyncPassContext& ctx, const std::optional<DeletionAnswer>& answer) {
  // The context outlives one pull, and a pass may pull twice, so what the first one left must not
  // count for the second.
  ctx.fetch = {};
  ctx.pull_incomplete = false;

  QUILLORY_TRY_ASSIGN(auto read, sync_pull_read_devices(ctx));
  std::vector<DevicePull> pulls = std::move(read);
  if (ctx.recovery == RecoveryMode::catch_up) QUILLORY_TRY(sync_pull_catch_up_read(ctx, pulls));

  if (ctx.pull_incomplete) sync_pull_defer_tombstones(pulls, ctx.recovery_set);
  sync_pull_drop_obsolete_tombstones(pulls);
  QUILLORY_TRY_ASSIGN(auto held, sync_pull_guard(ctx, pulls, answer));
  // Leaves before the apply: nothing is written to the notes, last_pull_at stays as it was, and no
  // second pull is asked for.
  if (held) return false;

  if (answer && !ctx.pull_incomplete) ctx.report.pull_complete = true;
  PullApplied applied;
  QUILLORY_TRY(sync_pull_apply(ctx, pulls, answer, applied));
  const PulledVersions versions = sync_pull_versions(pulls);
  sync_pull_peers_rewrite(pulls, applied.restamped, ctx.state.cursors);

  // Recovery ends only after a complete pull has been applied. Otherwise the mark stays in the
  // state, and a catch-up goes on holding back the push.
  if (ctx.recovery != RecoveryMode::none && !ctx.pull_incomplete) {
    ctx.state.recover = RecoveryMode::none;
    ctx.recovery = RecoveryMode::none;
    ctx.recovery_set.clear();
  }
  ctx.state.last_pull_at = ctx.now;
  std::set<std::string, std::less<>> announced;
  for (const auto& [id, vvs] : versions.announced) announced.insert(id);
  QUILLORY_TRY_ASSIGN(auto own, sync_own_files_of_notes(ctx.store, ctx.stack_id, announced));
  const auto superseded = sync_superseded_own_files(own, versions.announced);
  // Takes ctx.state, so the changes to cursors, recovery mark and pull time have to be made before
  // this call.
  QUILLORY_TRY(sync_pull_settle_tx(ctx.store, ctx.stack_id, versions.fetched, superseded, ctx.state));
  QUILLORY_TRY(sync_expected_retry(ctx));

  ctx.report.pull_records = std::move(applied.records);
  return asks_for_more(ctx.report.pull_records);
}

}  // namespace

PullResult sync_stack_pull(SyncPassContext& ctx, const std::optional<DeletionAnswer>& answer) {
  auto done = pull_once(ctx, answer);
  if (done) return pull_finished(*done);
  if (auto* stop = std::get_if<DriveError>(&done.error())) return pull_stopped(std::move(*stop));
  return std::unexpected(std::get<CoreError>(std::move(done.error())));
}

}  // namespace quillory
