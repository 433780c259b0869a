// The order of the steps of one sync pass.
#include "core/sync/cycle/stack_pass.h"

#include <string>
#include <vector>

#include "core/sync/cycle/blob_listing.h"
#include "core/sync/cycle/blob_take_off.h"
#include "core/sync/cycle/head_order_files.h"
#include "core/sync/cycle/own_folder_tidy.h"
#include "core/sync/cycle/own_head_check.h"
#include "core/sync/cycle/pass_step.h"
#include "core/sync/cycle/push_step.h"
#include "core/sync/cycle/recovery_prelude.h"
#include "core/sync/cycle/stack_pull.h"

namespace quillory {

namespace {

// A pull's answer as a step; `more` receives its wish for a second call.
PassStep pull(SyncPassContext& ctx, const std::optional<DeletionAnswer>& answer, bool& more) {
  QUILLORY_TRY_ASSIGN(auto pulled, sync_stack_pull(ctx, answer));
  // The drive error is passed on as the reason the pass ends, and `more` keeps the value the
  // caller gave it.
  if (pulled.stopped) return pass_stopped(std::move(*pulled.stopped));
  more = pulled.more;
  return pass_finished();
}

}  // namespace

PassStep sync_stack_pass(SyncPassContext& ctx, const std::optional<DeletionAnswer>& answer) {
  if (ctx.recovery != RecoveryMode::none) {
    // Set before the prelude runs, so the report says so even if the prelude ends the pass early.
    ctx.report.notes_and_tags_changed = true;
    QUILLORY_PASS_STEP(sync_recovery_prelude(ctx));
  }

  bool pull_again = false;
  QUILLORY_PASS_STEP(pull(ctx, answer, pull_again));
  // A catch-up pushes nothing until the pull has taken in everything.
  if (ctx.state.recover == RecoveryMode::catch_up) return pass_finished();

  // Filled by the head check and used further down: the order and head file steps start from what
  // the drive already announces.
  DriveHead drive_head;
  QUILLORY_PASS_STEP(sync_own_head_check(ctx, drive_head));

  std::vector<std::string> taken_off;
  QUILLORY_PASS_STEP(sync_pass_take_off(ctx, taken_off));
  QUILLORY_PASS_STEP(sync_pass_list_blobs(ctx, taken_off));

  // Empty when no head could be parsed from the drive, and likewise for `announced` below.
  std::optional<Timestamp> newest = drive_head.parsed ? drive_head.parsed->newest : std::nullopt;
  QUILLORY_PASS_STEP(sync_pass_push(ctx, newest));
  QUILLORY_PASS_STEP(sync_pass_remove_gone(ctx));

  std::optional<Stamp> announced = drive_head.parsed ? drive_head.parsed->order : std::nullopt;
  QUILLORY_PASS_STEP(sync_pass_order_file(ctx, announced));
  QUILLORY_PASS_STEP(sync_pass_head_file(ctx, drive_head, newest, announced));

  if (ctx.pictures_listed) QUILLORY_PASS_STEP(sync_pass_blob_walk(ctx));

  // Ends the pass before the second pull and the tidy, but after the push and the head file.
  if (ctx.report.kept_pull_record) return pass_finished();
  if (pull_again) {
    // The second pull's wish for more is dropped, so one pass pulls at most twice and cannot loop.
    bool unused = false;
    QUILLORY_PASS_STEP(pull(ctx, answer, unused));
  }
  return sync_pass_tidy_own_folder(ctx);
}

}  // namespace quillory
