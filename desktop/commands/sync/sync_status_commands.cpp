// sync_status, sync_panel and sync_now.
#include <algorithm>
#include <map>
#include <set>

#include "core/store/stacks/stack_rows.h"
#include "core/sync/status/sync_status.h"
#include "desktop/commands/kit/command_kit.h"
#include "desktop/commands/sync/sync_commands.h"
#include "desktop/payloads/args/command_args.h"
#include "desktop/payloads/answers/sync_answers.h"
#include "desktop/sync_worker/sync_worker.h"

namespace quillory::desktop {

namespace {

// What the store says of every stack, read under one hold of the store.
struct StacksRead {
  std::vector<StackWithCount> stacks;
  std::map<std::string, Timestamp> last_pull;
  std::map<std::string, std::uint32_t> conflicts;
  std::map<std::string, std::string> added_from;
};

// Runs the four reads in one closure, so that stacks, pull times, conflict counts and origins
// describe the same state of the store. The first read that fails ends the whole answer with its
// error.
Answer<StacksRead> state_sync_status_read(AppState& app) {
  return app_read(app, [](const Store& s) -> Result<StacksRead> {
    StacksRead out;
    QUILLORY_TRY_ASSIGN(out.stacks, stacks_list_with_counts(s, true));
    QUILLORY_TRY_ASSIGN(out.last_pull, sync_stacks_last_pull_read(s));
    QUILLORY_TRY_ASSIGN(out.conflicts, sync_stacks_tag_counts_read(s));
    QUILLORY_TRY_ASSIGN(out.added_from, sync_stacks_added_from_read(s));
    std::stable_sort(out.stacks.begin(), out.stacks.end(), [](const auto& a, const auto& b) {
      // The id settles equal sort values, so the order is the same on each call: (2, B), (1, C),
      // (2, A) comes out as C, A, B.
      return a.stack.sort != b.stack.sort ? a.stack.sort < b.stack.sort : a.stack.id < b.stack.id;
    });
    return out;
  });
}

// Turns what the worker status offers for one drive into the shape the page gets. The looking and
// failed flags pass straight through, and a drive with nothing to offer still gives a listing with
// no rows.
DriveListing listing_of(SyncWorkerStatus& status, Drive d, const std::set<std::string>& own) {
  DriveOffer offer = status_drive_offer(status, d, own);
  DriveListing listing{d, offer.looking, {}, offer.failed};
  for (const auto& stack : offer.stacks) {
    DriveStack row{stack.id, stack.name.value, stack.color.value, {}, stack.notes};
    for (const auto& device : stack.devices) {
      // Two devices may share a name, and each name is shown once, in the order first met: Laptop,
      // PC, Laptop gives Laptop, PC.
      if (std::find(row.from.begin(), row.from.end(), device.name) == row.from.end()) row.from.push_back(device.name);
    }
    listing.stacks.push_back(std::move(row));
  }
  return listing;
}

// Sends the worker a message; `internal` when none is registered.
platform::Answer tell_worker(CommandContext& ctx, SyncMessage message) {
  auto worker = ctx.handle()->state<SyncWorker>();
  if (!worker) return answer_of(Answer<void>(std::unexpected(internal_error())));
  // The answer below says only that the message was handed over; it carries nothing of what the
  // worker makes of it.
  sync_worker_send(*worker, message);
  return platform::Answer::of_value("null");
}

}  // namespace

asio::awaitable<platform::Answer> cmd_sync_status(CommandContext& ctx, Call& /*call*/) {
  QUILLORY_RUN(ctx, [worker = ctx.handle()->state<SyncWorker>()](AppState& app) -> Answer<SyncStatus> {
    if (!worker) return std::unexpected(internal_error());
    QUILLORY_TRY_ASSIGN(auto read, state_sync_status_read(app));
    SyncWorkerStatus& status = worker->shared->status;
    // The ids of all stacks here are gathered first, because each drive's listing is worked out
    // against the whole set.
    std::set<std::string> own;
    for (const auto& s : read.stacks) own.insert(s.stack.id);
    SyncStatus out;
    for (Drive d : kDrives) out.on_drive.push_back(listing_of(status, d, own));
    for (const auto& entry : read.stacks) {
      const Stack& stack = entry.stack;
      StackSyncRow row;
      row.stack_id = stack.id;
      row.name = stack.name;
      row.color = stack.color;
      row.drive = drive_of_sync(stack.sync);
      row.notes = entry.notes;
      // A stack with no entry in one of these maps is not an error; its field just keeps its
      // default.
      if (auto it = read.last_pull.find(stack.id); it != read.last_pull.end()) row.last_synced = it->second;
      if (auto it = read.added_from.find(stack.id); it != read.added_from.end()) row.added_from = it->second;
      // Conflicts and state are filled in only for a stack that syncs with a drive; any other
      // stack keeps the defaults, even if the store counted conflicts for it.
      if (row.drive) {
        if (auto it = read.conflicts.find(stack.id); it != read.conflicts.end()) row.conflicts = it->second;
        // The state is looked for in three places, the most exact first: the stack's own, then its
        // drive account's, then a guess from the store.
        row.state = status_stack_state_get(status, stack.id, *row.drive);
        if (!row.state) {
          std::lock_guard lock(status.mutex);
          row.state = status.account_states[drive_index(*row.drive)];
        }
        // With neither state known, a stack that was pulled before counts as synced, and one with
        // no pull on record as syncing.
        if (!row.state) row.state = row.last_synced ? SyncState::synced : SyncState::syncing;
      }
      out.stacks.push_back(std::move(row));
    }
    {
      std::lock_guard lock(status.mutex);
      out.running = status.running;
    }
    {
      std::lock_guard lock(status.mutex);
      out.recycled = status.recycled;
    }
    return out;
  });
}

asio::awaitable<platform::Answer> cmd_sync_panel(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(open, read_arg<bool>("sync_panel", "open", call.payload));
  // The flag travels in the message as one byte, 1 for open and 0 for closed.
  co_return tell_worker(ctx, {SyncMessageKind::panel, static_cast<std::uint8_t>(*open ? 1 : 0)});
}

asio::awaitable<platform::Answer> cmd_sync_now(CommandContext& ctx, Call& /*call*/) {
  co_return tell_worker(ctx, {SyncMessageKind::sync_now});
}

}  // namespace quillory::desktop
