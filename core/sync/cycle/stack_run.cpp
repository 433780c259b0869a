// The stack sync run around one pass.
#include "core/sync/cycle/stack_run.h"

#include <chrono>
#include <mutex>
#include <string>

#include "core/attachments/attachment_transactions.h"
#include "core/store/stacks/stack_reads.h"
#include "core/sync/cycle/catch_up_tidy.h"
#include "core/sync/cycle/stack_pass.h"
#include "core/sync/cycle/sync_stack_state.h"

namespace quillory {

namespace {

// Ninety days (90 x 86,400 seconds). The test below is strict, so a pull exactly ninety days old
// is not yet stale.
constexpr auto kStalePull = std::chrono::seconds{7'776'000};

// For a stack with no stored state: it starts in `rejoin`, so a first run is a recovery too.
SyncStackState default_state(StackSync provider, std::string_view stack_id) {
  SyncStackState s;
  s.provider = provider;
  s.remote_folder = "stacks/" + std::string(stack_id);
  s.recover = RecoveryMode::rejoin;
  return s;
}

// One peer that still owes something is enough for false: read 6 of seq 9, or a single note left
// to retry or pending. With no peers the cursors have no say.
bool caught_up(const SyncRunReport& report, const SyncStackState& state) {
  if (report.stop_reason || report.kept_pull_record || !report.pull_records.empty()) return false;
  for (const auto& [device, peer] : state.cursors) {
    if (peer.read < peer.seq || !peer.retry.empty() || !peer.pending.empty()) return false;
  }
  return true;
}

}  // namespace

Result<std::optional<SyncRunReport>> sync_stack_run(const Store& store, CloudDrive& drive, std::string_view stack_id,
                                                    std::optional<StackSync> wanted, Timestamp now,
                                                    const std::optional<DeletionAnswer>& answer) {
  // Declared before `held` and so destroyed after it: the lock is released while its handle still
  // lives.
  auto lock = store_stack_lock(store, stack_id);
  std::unique_lock held(*lock);

  QUILLORY_TRY_ASSIGN(auto setting, store_read_stack_sync(store, stack_id));
  if (!setting) return fail(CoreError::not_found());
  // Comes before the test for off: a caller that wants `drive` gets an empty answer for a stack
  // that is off, not an error.
  if (wanted && *wanted != *setting) return std::optional<SyncRunReport>();
  if (*setting == StackSync::off) return fail(CoreError::invalid_input("this stack does not sync"));

  QUILLORY_TRY_ASSIGN(auto stored, store_read_sync_stack_state(store, stack_id));
  SyncStackState state = stored ? std::move(*stored) : default_state(*setting, stack_id);
  // A recovery already under way keeps its mode, so `catch_up` is not turned into `rejoin`. A
  // state that never recorded a pull is left alone here.
  if (state.recover == RecoveryMode::none && state.last_pull_at && *state.last_pull_at < now - kStalePull) {
    state.recover = RecoveryMode::rejoin;
  }

  SyncPassContext ctx{.state = std::move(state),
                      .report = {},
                      .now = now,
                      .store = store,
                      .drive = drive,
                      .stack_id = std::string(stack_id),
                      .device_id = store.device_id(),
                      .recovery = RecoveryMode::none,
                      .pictures_listed = false,
                      .recovery_set = {},
                      .recovery_listing = {},
                      .pull_incomplete = false,
                      .fetch = {}};
  // Read from `ctx.state`, since the local `state` was moved from above.
  ctx.recovery = ctx.state.recover;
  // Every peer is read again from its first note file, and the records saved
  // from now on fit; the run still says that what was kept could not be read.
  if (ctx.state.cursors_refused) {
    ctx.report.refused.emplace_back("cursors");
    ctx.state.cursors_refused = false;
    // Saved ahead of the pass, so the cleared flag lasts even if the pass fails.
    QUILLORY_TRY(sync_stack_save(store, stack_id, ctx.state));
  }
  PassStep passed = sync_stack_pass(ctx, answer);

  // Stands before the error return below, so arrivals of a failed pass are scrubbed as well. The
  // second step runs even when the first failed, and a failure of either only marks the report.
  if (!ctx.report.sealed_arrivals.empty()) {
    const bool swept = attachments_sweep_sealed(store).has_value();
    const bool scrubbed = store_optimize_and_checkpoint(store).has_value();
    if (!swept || !scrubbed) ctx.report.scrub_failed = true;
  }
  if (!passed) return fail(std::move(passed.error()));
  ctx.report.stop_reason = std::move(*passed);

  // `caught_up` reads the stop reason set just above; asked any earlier, it could take a stopped
  // pass for a finished one.
  QUILLORY_TRY(sync_catch_up_tidy(store, caught_up(ctx.report, ctx.state), stack_id, now));
  return std::optional<SyncRunReport>(std::move(ctx.report));
}

}  // namespace quillory
