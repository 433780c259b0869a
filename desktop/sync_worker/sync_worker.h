// SyncWorker: the plain thread "quillory-sync" that does all syncing with the
// cloud drives, and its handle. The rest of the program only sends it a
// SyncMessage; the thread sleeps on its channel until the earliest deadline of
// its schedule or a message, then runs one tick.
//
//   auto worker = sync_worker_start(app, std::move(tasks));  // at set-up
//   sync_worker_send(*worker, {SyncMessageKind::sync_now});
//   sync_worker_guard(*worker);                              // at exit: joins within a moment
//
// A tick that throws is caught: "the sync worker panicked" is logged at once,
// the running flag is cleared, the drives are dropped, and the loop and its
// schedule go on. The stop flag ends a drive request in flight and any retry
// wait (the drive clients watch it), so the join at exit is quick.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "desktop/app/app_handle.h"
#include "desktop/app/app_state.h"
#include "desktop/sync_worker/sync_message.h"
#include "desktop/sync_worker/sync_schedule.h"
#include "desktop/sync_worker/sync_worker_status.h"

namespace quillory::desktop {

inline constexpr std::string_view kLogSyncWorker = "quillory_desktop_lib::sync_worker";

// The worker reads time and receives messages only through this.
class WorkerClock {
 public:
  virtual ~WorkerClock() = default;
  [[nodiscard]] virtual WorkerInstant now() = 0;
  [[nodiscard]] virtual Received recv_until(SyncChannel& channel, std::optional<WorkerInstant> deadline) = 0;
};

// The monotonic clock and the channel's own waits.
class SteadyWorkerClock final : public WorkerClock {
 public:
  WorkerInstant now() override { return std::chrono::steady_clock::now(); }
  Received recv_until(SyncChannel& channel, std::optional<WorkerInstant> deadline) override {
    return channel.recv_until(deadline);
  }
};

// How one drive's part of a stacks run ended.
enum class RunOutcomeKind : std::uint8_t {
  ok, failed, rate_limited, sign_in_needed, too_new, interrupted, copied_store, run_again,
  not_run,  // the drive had no synced stacks or no account: its slot stays
};
struct RunOutcome {
  RunOutcomeKind kind = RunOutcomeKind::ok;
  std::chrono::seconds wait{0};  // rate_limited
  bool more = false;             // a stack has more to fetch: the drive runs again at once
};

// How one drive's listing ended.
enum class ListingKind : std::uint8_t { listed, not_listed, stopped, failed, rate_limited, sign_in_refused };
struct ListingOutcome {
  ListingKind kind = ListingKind::not_listed;
  std::chrono::seconds wait{0};  // rate_limited
};

// What a tick asks of the store and the drives: the stacks run of one drive
// (its shared file and synced stacks, the per-stack states in the status)
// and the listing of one drive for the sync panel. Called on the worker
// thread only, one at a time.
class SyncWorkerTasks {
 public:
  virtual ~SyncWorkerTasks() = default;
  // Before the drive loop: the synced stacks are read and those of the
  // drives that run marked; answers whether any stack syncs (the periodic
  // run is wanted).
  [[nodiscard]] virtual bool begin_run(std::array<bool, kDriveCount> runs) = 0;
  [[nodiscard]] virtual RunOutcome run_drive(Drive d) = 0;
  // The drive's account state after its part of the run (and a copied
  // store's new device id).
  virtual void apply_outcome(Drive d, RunOutcomeKind kind) = 0;
  // After the drive loop: the Vault keys of the drives are tidied.
  virtual void end_run() = 0;
  [[nodiscard]] virtual ListingOutcome list_drive(Drive d) = 0;
  // A panic dropped the drives: the next run makes them anew.
  virtual void drop_drives() = 0;
};

// What the worker thread owns and the handle shares.
struct SyncWorkerShared {
  SyncChannel channel;
  std::atomic<bool> stop{false};
  SyncWorkerStatus status;
};

struct SyncWorker {
  std::shared_ptr<SyncWorkerShared> shared;
  std::mutex interrupt_mutex;
  std::shared_ptr<std::atomic<bool>> interrupt;  // AppState's sync_interrupt, once set-up fills it
  std::mutex join_mutex;
  std::optional<std::thread> thread;
};

// Spawns the thread over `tasks` (built by `make_tasks` with the shared
// status and stop flag), fills the interrupt slot and hands AppState its
// wake-up. `app` may be null: the thread then ends at once.
[[nodiscard]] std::shared_ptr<SyncWorker> sync_worker_start(
    const std::shared_ptr<AppState>& app,
    std::function<std::unique_ptr<SyncWorkerTasks>(SyncWorkerShared&)> make_tasks,
    std::unique_ptr<WorkerClock> clock = std::make_unique<SteadyWorkerClock>());

// A failed send (the thread has ended) is ignored.
void sync_worker_send(SyncWorker& worker, SyncMessage message);

// Exit: sets the stop and interrupt flags, sends Stop and joins the thread.
void sync_worker_guard(SyncWorker& worker);

// The wait loop, until Stop, the stop flag or a closed channel. `interrupt`
// is AppState's flag (a run clears it first and stops when it is set).
void sync_worker_schedule(ScheduleState& schedule, WorkerClock& clock, SyncWorkerShared& shared,
                          SyncWorkerTasks& tasks, std::atomic<bool>& interrupt);

// One tick; false when the loop is to end.
[[nodiscard]] bool sync_worker_run(ScheduleState& schedule, WorkerClock& clock, SyncWorkerShared& shared,
                                   SyncWorkerTasks& tasks, std::atomic<bool>& interrupt);

}  // namespace quillory::desktop

namespace quillory::desktop {

// Sends the registered worker a message; nothing when none is registered.
void sync_worker_notify(const AppHandle& handle, SyncMessage message);

}  // namespace quillory::desktop
