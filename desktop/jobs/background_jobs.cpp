/*
 * Runs recurring and one-time upkeep as coroutines that pass their work to the blocking pool. Two
 * of them loop in tick_task(), one for the Vault expiry and one for the upkeep, and launch_task()
 * runs launch_work() once. Each has a TaskWaker of its own that serves as its stop signal, and for
 * the ticks as the timer too. BackgroundJobs holds these wakers until background_jobs_abort()
 * takes them out.
 */
#include "desktop/jobs/background_jobs.h"

#include <asio/co_spawn.hpp>

#include <exception>
#include <functional>
#include <string>

#include "desktop/app/command_errors.h"
#include "desktop/app/vault_accessors.h"
#include "desktop/hello/hello_backend.h"
#include "desktop/hello/hello_host.h"
#include "desktop/hello/hello_unlock.h"
#include "desktop/jobs/background_accessors.h"
#include "desktop/logging/log.h"
#include "desktop/login_item/login_item.h"
#include "desktop/sync_worker/sync_worker.h"

namespace quillory::desktop {

namespace {

using Clock = TaskWaker::Clock;

// A tick this much after its planned time counts as late.
constexpr auto kLateBy = std::chrono::milliseconds(5);

// Without the `no_store` exception, every step of every run would log a line for as long as no
// store is open.
template <class T>
void log_step_failure(std::string_view step, const Answer<T>& answer) {
  if (answer || answer.error().code == "no_store") return;
  log_warn(kLogBackground, std::string(step) + ": " + command_error_log_text(answer.error()));
}

using TickJob = std::function<void(AppState&)>;

// The parameters are taken by value because the coroutine outlives the call that starts it;
// references would dangle once background_start() returns.
asio::awaitable<void> tick_task(std::shared_ptr<AppHandle> handle, std::shared_ptr<TaskWaker> waker,
                                std::chrono::milliseconds period, TickJob job) {
  Runtime& runtime = handle->runtime();
  auto planned = Clock::now();
  for (;;) {
    // False once the waker is aborted, which is the only way out of the loop.
    if (!co_await waker->wait(planned)) co_return;
    const auto ticked = Clock::now();
    // With a 10 s period and a tick planned for 100 s, one that comes at 100.003 s is followed by
    // 110 s, keeping the rhythm; one at 103 s is late and is followed by 113 s.
    planned = ticked > planned + kLateBy ? ticked + period : planned + period;
    // Capturing by reference works because the coroutine, whose frame holds both, stays suspended
    // until the job is done.
    co_await run_blocking(runtime, [&handle, &job] {
      try {
        if (auto app = handle->state<AppState>()) job(*app);
      } catch (...) {
        log_error(kLogBackground, "a background tick panicked");
      }
      return 0;
    });
  }
}

// The waker is never waited on here; launch_work() just asks it whether to stop.
asio::awaitable<void> launch_task(std::shared_ptr<AppHandle> handle, std::shared_ptr<TaskWaker> waker) {
  co_await run_blocking(handle->runtime(), [&handle, &waker] {
    try {
      launch_work(*handle, *waker);
    } catch (...) {
      log_error(kLogBackground, "the launch work panicked");
    }
    return 0;
  });
}

void spawn(const std::shared_ptr<TaskWaker>& waker, asio::awaitable<void> task) {
  // The handler drops an exception that ends the task, so anything worth logging must be caught
  // inside the task.
  asio::co_spawn(waker->executor(), std::move(task), [](std::exception_ptr) {});
}

}  // namespace

void BackgroundJobs::add(std::shared_ptr<TaskWaker> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
}

std::vector<std::shared_ptr<TaskWaker>> BackgroundJobs::take() {
  std::lock_guard lock(mutex_);
  // Leaves an empty list behind, so a second abort finds nothing to do.
  return std::exchange(tasks_, {});
}

void vault_expiry_check(AppState& app, Timestamp now) {
  auto current = vault_slot_current(app).session;
  if (!current || !vault_session_expired_at(*current, now)) return;
  // Only that very session goes: a new unlock since the first look stays.
  vault_lock_if_current(app, current, LockReason::timer);
}

// An upkeep begun at 23:59 whose sweep ends after midnight still checks the old day; the new day
// is left to the next tick.
void background_upkeep(AppState& app) {
  // The day the check goes by is the one the upkeep began on.
  const DateTime local_now = time_now_local();
  log_step_failure("deleting sealed pictures no note keeps did not finish", state_sealed_attachments_sweep(app));
  log_step_failure("the daily backup check did not finish", state_backup_daily_check(app, local_now));
}

// A step already running is not interrupted. The login item and Hello steps are skipped when their
// state is not registered.
void launch_work(const AppHandle& handle, const TaskWaker& stop) {
  auto app = handle.state<AppState>();
  if (!app) return;
  if (stop.aborted()) return;
  // An entry left behind while the setting is off goes before anything else.
  if (auto item = handle.state<LoginItemState>()) login_item_check_at_launch(*item, *app);
  if (stop.aborted()) return;
  log_step_failure("emptying old Trash entries did not finish", state_trash_empty_by_retention(*app));
  if (stop.aborted()) return;
  log_step_failure("collecting unused pictures did not finish", state_attachments_gc(*app));
  if (stop.aborted()) return;
  if (auto host = handle.state<HelloHost>(); host && host->native) {
    // Deleting a credential needs no parent window.
    hello_launch_clean_up(*app, HelloBackend(host->native, nullptr));
  }
  // Until a batch finds nothing left to prepare, or fails.
  while (!stop.aborted()) {
    // Each batch is a store call of its own, so an exit is noticed between batches and not after
    // the whole backlog.
    const auto prepared = state_claude_text_prepare_batch(*app);
    log_step_failure("preparing notes for Claude did not finish", prepared);
    if (!prepared || *prepared == 0) break;
  }
}

// Both tick tasks own the handle while they loop, so until the jobs are aborted they keep it
// alive.
std::shared_ptr<BackgroundJobs> background_start(const std::shared_ptr<AppHandle>& handle, BackgroundPeriods periods) {
  auto jobs = std::make_shared<BackgroundJobs>();
  auto& io = handle->runtime().io();
  auto timer = std::make_shared<TaskWaker>(io);
  spawn(timer, tick_task(handle, timer, periods.vault_timer, [](AppState& app) { vault_expiry_check(app, time_now_ms()); }));
  jobs->add(timer);
  auto upkeep = std::make_shared<TaskWaker>(io);
  // The job receives only AppState, so it brings the handle along weakly; tick_task() already owns
  // it while the job runs. The sync worker gets its tick even when an upkeep step failed.
  spawn(upkeep, tick_task(handle, upkeep, periods.upkeep, [weak = std::weak_ptr<AppHandle>(handle)](AppState& app) {
          background_upkeep(app);
          if (auto h = weak.lock()) sync_worker_notify(*h, {SyncMessageKind::tick});
        }));
  jobs->add(upkeep);
  auto launch = std::make_shared<TaskWaker>(io);
  spawn(launch, launch_task(handle, launch));
  jobs->add(launch);
  return jobs;
}

void background_jobs_abort(BackgroundJobs& jobs) {
  // The list is taken out first, so its mutex is not held while the tasks are aborted.
  for (const auto& task : jobs.take()) task->abort();
}

}  // namespace quillory::desktop
