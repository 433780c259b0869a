/*
 * Runs the worker's loop: sleep until the schedule's next deadline or a message, then one tick
 * under a catch. A tick drains the channel, turns expired waits into due drives, runs the stacks
 * of the runnable drives and then checks whether the sync panel's listing needs a refresh. The
 * ScheduleState is a local of the thread and needs no lock, while the channel, the stop flag and
 * the status are shared with the handle. Stop ends the loop for good; interrupt cuts short the
 * work under way and is cleared when the next run or listing begins.
 */
#include "desktop/sync_worker/sync_worker.h"

#include <pthread.h>

#include <system_error>

#include "desktop/logging/log.h"

namespace quillory::desktop {

namespace {

// Applies every queued message; false when the channel is closed.
bool drain(ScheduleState& s, WorkerClock& clock, SyncWorkerShared& shared) {
  for (;;) {
    const Received r = shared.channel.try_recv();
    if (r.status == RecvStatus::disconnected) return false;
    if (r.status == RecvStatus::timeout) return true;
    // Stop does not end the drain: later messages are still applied, and sync_worker_run tests the
    // flag afterwards.
    if (schedule_on_message(s, r.message, clock.now())) shared.stop = true;
  }
}

void stacks_run(ScheduleState& s, WorkerClock& clock, SyncWorkerShared& shared, SyncWorkerTasks& tasks,
                std::atomic<bool>& interrupt) {
  std::array<bool, kDriveCount> runs{};
  for (Drive d : kDrives) {
    const auto i = drive_index(d);
    runs[i] = schedule_runnable(s, d);
    // Taken down before the run, so a mark that run_again or `more` sets below survives it. A due
    // drive that cannot run yet keeps its mark.
    if (runs[i]) s.due[i] = false;
  }
  s.first_change.reset();
  // A flag left from an earlier interrupt would end this run too early. Clearing it cannot lose an
  // exit, because stop is a flag of its own.
  interrupt = false;
  const bool any_synced = tasks.begin_run(runs);
  for (Drive d : kDrives) {
    const auto i = drive_index(d);
    if (!runs[i]) continue;
    if (shared.stop) break;
    const RunOutcome outcome = tasks.run_drive(d);
    tasks.apply_outcome(d, outcome.kind);
    // Read after the drive's run, so waits count from its end: a 40 s run limited for 60 s frees
    // the drive 100 s after it began.
    const WorkerInstant now = clock.now();
    auto& slot = s.slots[i];
    bool end = false;
    switch (outcome.kind) {
      case RunOutcomeKind::ok:
      case RunOutcomeKind::copied_store:
        slot = DriveSlot{};
        break;
      case RunOutcomeKind::failed:
        // The slot goes in as it stands, since its failures count picks the next wait; a good run
        // resets it, so the waits start at 60 s again.
        schedule_backoff(slot, now);
        break;
      case RunOutcomeKind::rate_limited:
        slot = DriveSlot{SlotKind::rate_limited, 0, now + outcome.wait};
        s.listing_throttle[i] = now + outcome.wait;
        break;
      case RunOutcomeKind::sign_in_needed:
        slot = DriveSlot{SlotKind::sign_in_needed};
        break;
      case RunOutcomeKind::too_new:
        slot = DriveSlot{SlotKind::too_new};
        break;
      case RunOutcomeKind::interrupted:
        if (!shared.stop) schedule_restart_debounce(s, now);
        end = true;
        break;
      case RunOutcomeKind::run_again:
        // Both drives become due, the one already run too, and the loop ends so that the next tick
        // starts afresh.
        s.due = {true, true};
        end = true;
        break;
      case RunOutcomeKind::not_run:
        break;
    }
    if (outcome.more) s.due[i] = true;
    if (end) break;
  }
  tasks.end_run();
  const WorkerInstant now = clock.now();
  // Counted from the end of the run: one that ends at 400 s plans the next for 700 s. With no
  // synced stack the timer goes, as it would wake the thread for nothing.
  if (any_synced) {
    s.periodic = now + kPeriodic;
  } else {
    s.periodic.reset();
  }
  // The panel is refreshed once the runs settle: if a drive can run again at once, the request is
  // left to that later run. A request made here is served by listing_check in the same tick.
  if (s.panel_open) {
    schedule_expire(s, now);
    if (!schedule_any_runnable(s)) s.listing_requested = true;
  }
}

bool listing_check(ScheduleState& s, WorkerClock& clock, SyncWorkerShared& shared, SyncWorkerTasks& tasks,
                   std::atomic<bool>& interrupt) {
  const WorkerInstant now = clock.now();
  const bool due = s.listing_requested || (s.panel_open && s.panel_deadline && now >= *s.panel_deadline);
  if (shared.stop) return false;
  if (!due) return true;
  // A request lists both drives; a timed refresh lists just those noted by schedule_panel_next.
  const std::array<bool, kDriveCount> wanted = s.listing_requested ? std::array{true, true} : s.panel_drives;
  std::array<bool, kDriveCount> again{};
  std::array<bool, kDriveCount> allowed{};
  for (std::size_t i = 0; i < kDriveCount; ++i) {
    allowed[i] = wanted[i] && (!s.listing_throttle[i] || *s.listing_throttle[i] <= now);
    again[i] = wanted[i] && !allowed[i];  // held back by a throttle
  }
  s.listing_requested = false;
  interrupt = false;
  bool failed = false;
  for (Drive d : kDrives) {
    if (shared.stop || interrupt) break;
    const auto i = drive_index(d);
    if (!allowed[i]) continue;
    const ListingOutcome outcome = tasks.list_drive(d);
    if (outcome.kind == ListingKind::stopped) break;
    // The kinds without a branch leave `again` false, so the timer does not retry them. If one
    // drive is throttled and the other is listed, `again` holds the first alone and `failed` stays
    // false.
    if (outcome.kind == ListingKind::failed) {
      again[i] = true;
      failed = true;
    } else if (outcome.kind == ListingKind::rate_limited) {
      again[i] = true;
      failed = true;
      s.listing_throttle[i] = now + outcome.wait;
    }
  }
  schedule_panel_next(s, now, again, failed);
  return !shared.stop;
}

// One tick under the catch that keeps the worker alive.
bool guarded_tick(ScheduleState& s, WorkerClock& clock, SyncWorkerShared& shared, SyncWorkerTasks& tasks,
                  std::atomic<bool>& interrupt) {
  try {
    return sync_worker_run(s, clock, shared, tasks, interrupt);
  } catch (...) {
    log_error(kLogSyncWorker, "the sync worker panicked");
  }
  (void)status_set_running(shared.status, false);
  // drop_drives may throw as well, and an exception leaving the thread's function would end the
  // program.
  try {
    tasks.drop_drives();
  } catch (...) {
    // The drives are gone either way once the tasks are rebuilt; nothing more to report.
  }
  return !shared.stop;
}

}  // namespace

bool sync_worker_run(ScheduleState& s, WorkerClock& clock, SyncWorkerShared& shared, SyncWorkerTasks& tasks,
                     std::atomic<bool>& interrupt) {
  if (!drain(s, clock, shared)) return false;
  if (shared.stop) return false;
  schedule_expire(s, clock.now());
  if (schedule_any_runnable(s)) stacks_run(s, clock, shared, tasks, interrupt);
  return listing_check(s, clock, shared, tasks, interrupt);
}

void sync_worker_schedule(ScheduleState& s, WorkerClock& clock, SyncWorkerShared& shared, SyncWorkerTasks& tasks,
                          std::atomic<bool>& interrupt) {
  for (;;) {
    const Received r = clock.recv_until(shared.channel, schedule_deadline(s, clock.now()));
    if (r.status == RecvStatus::disconnected) return;
    if (r.status == RecvStatus::message) {
      if (r.message.kind == SyncMessageKind::stop) {
        shared.stop = true;
        return;
      }
      (void)schedule_on_message(s, r.message, clock.now());
    }
    if (!guarded_tick(s, clock, shared, tasks, interrupt)) return;
  }
}

std::shared_ptr<SyncWorker> sync_worker_start(
    const std::shared_ptr<AppState>& app,
    std::function<std::unique_ptr<SyncWorkerTasks>(SyncWorkerShared&)> make_tasks,
    std::unique_ptr<WorkerClock> clock) {
  auto worker = std::make_shared<SyncWorker>();
  worker->shared = std::make_shared<SyncWorkerShared>();
  std::shared_ptr<SyncWorkerTasks> tasks = make_tasks(*worker->shared);
  std::shared_ptr<WorkerClock> shared_clock = std::move(clock);
  try {
    // The thread shares ownership of what it uses but holds AppState weakly, keeping just its
    // interrupt flag, so it does not prolong AppState's life.
    worker->thread.emplace([shared = worker->shared, weak = std::weak_ptr<AppState>(app), tasks, shared_clock] {
      pthread_setname_np(pthread_self(), "quillory-sync");
      std::shared_ptr<std::atomic<bool>> interrupt;
      if (auto found = weak.lock()) interrupt = found->sync_interrupt;
      if (!interrupt) return;
      ScheduleState schedule;
      sync_worker_schedule(schedule, *shared_clock, *shared, *tasks, *interrupt);
    });
  } catch (const std::system_error&) {
    log_error(kLogSyncWorker, "the sync worker's thread did not start");
  }
  if (app) {
    {
      std::lock_guard lock(worker->interrupt_mutex);
      worker->interrupt = app->sync_interrupt;
    }
    app->sync_wake_set([shared = worker->shared] { shared->channel.send({SyncMessageKind::changed}); });
  }
  return worker;
}

void sync_worker_send(SyncWorker& worker, SyncMessage message) { (void)worker.shared->channel.send(message); }

// Must run before the handle is destroyed, since destroying a joinable std::thread ends the
// program. The flags reach a tick under way, the message a sleeping thread.
void sync_worker_guard(SyncWorker& worker) {
  worker.shared->stop = true;
  {
    std::lock_guard lock(worker.interrupt_mutex);
    if (worker.interrupt) *worker.interrupt = true;
  }
  (void)worker.shared->channel.send({SyncMessageKind::stop});
  std::optional<std::thread> thread;
  {
    std::lock_guard lock(worker.join_mutex);
    // Swapped out under the lock and joined outside it; a second call finds no thread and does not
    // join again.
    thread.swap(worker.thread);
  }
  if (thread && thread->joinable()) thread->join();
  // Later sends fail unseen.
  worker.shared->channel.close();
}

}  // namespace quillory::desktop

namespace quillory::desktop {

void sync_worker_notify(const AppHandle& handle, SyncMessage message) {
  if (auto worker = handle.state<SyncWorker>()) sync_worker_send(*worker, message);
}

}  // namespace quillory::desktop
