// Background jobs: work that runs without any request from the page.
//
//   auto jobs = background_start(handle);   // registered as BackgroundJobs for the exit
//   ...
//   background_jobs_abort(*jobs);           // at exit
//
// `background_start` starts three tasks on the async runtime:
// - the Vault timer, every 10 s: an installed session found run out is locked
//   with reason timer, unless a new unlock replaced it meanwhile;
// - the upkeep, every 30 min: sealed pictures no note keeps are deleted;
// - the launch work, once: a login item left on while its setting is off is
//   removed (when the login item's state is registered), the Trash is
//   emptied by its retention, unused pictures are collected and stale Hello
//   credentials are forgotten (only when no Hello operation holds its lock).
// A tick's first run is at once; a late tick is not caught up: the next one
// comes a full period after it. A tick hands its job to the blocking pool and
// waits for it, so one tick never overlaps itself. Every job finds AppState
// through the handle and does nothing without it. A failed store step is
// logged (not when no store is open) and the job goes on with its next step.
//
// Threads: `background_start` and `background_jobs_abort` from any thread;
// the jobs themselves run on the blocking pool.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/time/time.h"
#include "desktop/app/app_handle.h"
#include "desktop/app/app_state.h"
#include "desktop/jobs/task_waker.h"

namespace quillory::desktop {

struct BackgroundPeriods {
  std::chrono::milliseconds vault_timer = std::chrono::seconds(10);
  std::chrono::milliseconds upkeep = std::chrono::minutes(30);
};

// The handles of the started tasks, kept for the exit.
class BackgroundJobs {
 public:
  void add(std::shared_ptr<TaskWaker> task);
  [[nodiscard]] std::vector<std::shared_ptr<TaskWaker>> take();

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<TaskWaker>> tasks_;  // guarded by mutex_
};

[[nodiscard]] std::shared_ptr<BackgroundJobs> background_start(const std::shared_ptr<AppHandle>& handle,
                                                               BackgroundPeriods periods = {});
// Takes every handle out and ends its task; does not wait for a job running
// on the pool.
void background_jobs_abort(BackgroundJobs& jobs);

// The jobs, on the calling (blocking) thread.
void vault_expiry_check(AppState& app, Timestamp now);
void background_upkeep(AppState& app);
// `stop`: checked before each step, so an exit skips what is left.
void launch_work(const AppHandle& handle, const TaskWaker& stop);

}  // namespace quillory::desktop
