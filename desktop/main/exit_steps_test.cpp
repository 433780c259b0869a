// The exit steps' order: each step that can be watched notes what the
// others had done when it ran.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/store/test_store.h"
#include "core/time/time.h"
#include "core/vault/vault_session.h"
#include "desktop/backend/backend.h"
#include "desktop/jobs/background_jobs.h"
#include "desktop/main/setup.h"
#include "desktop/pop/pop_state.h"
#include "desktop/reminders/due_reminders.h"
#include "desktop/themes/watch/theme_watch.h"

namespace quillory::desktop {
namespace {

// A worker without drives that calls `ended` as its thread ends.
class NoDrives final : public SyncWorkerTasks {
 public:
  explicit NoDrives(std::function<void()> ended) : ended_(std::move(ended)) {}
  ~NoDrives() override { ended_(); }
  bool begin_run(std::array<bool, kDriveCount>) override { return false; }
  RunOutcome run_drive(Drive) override { return {}; }
  void apply_outcome(Drive, RunOutcomeKind) override {}
  void end_run() override {}
  ListingOutcome list_drive(Drive) override { return {}; }
  void drop_drives() override {}

 private:
  std::function<void()> ended_;
};

class EventsSeen final : public platform::EventTarget {
 public:
  // Called without a check for empty, so it has to be set before the first event arrives; the test
  // does so ahead of backend.start.
  std::function<void(std::string_view)> seen;
  void emit(std::string_view event, std::string) override { seen(event); }
  void emit_to(std::string_view, std::string_view event, std::string) override { seen(event); }
};

// Three steps can report themselves: the theme watcher, the sync worker and the vault lock. Each
// calls note, which records the state of everything else at that moment, and the order is read
// from those snapshots. Reminders and jobs make no note of their own; their end shows in the sync
// worker's line.
TEST(ExitSteps, ThemeWatcherRemindersJobsSyncWorkerThenPopTextVaultAndStore) {
  TempDir dir;
  Backend backend;
  auto events = std::make_shared<EventsSeen>();
  std::mutex mutex;
  std::vector<std::string> notes;
  // Declared empty because the event callback captures it now, while the objects it reports on are
  // only made further down.
  std::function<void(const std::string&)> note;
  events->seen = [&](std::string_view event) {
    if (event == "vault-locked") note("vault locked");
  };
  backend.start(dir.path() / "Quillory" / "quillory.db", events);
  const auto& handle = backend.handle();
  auto app = backend.app();
  ASSERT_TRUE(app);
  {
    // An unlocked vault gives the exit something to lock, and with it the "vault-locked" event
    // that the last note depends on.
    std::lock_guard lock(app->vault_mutex);
    app->vault.session = vault_session_new(SecretBytes(32), std::string(32, 'a'), time_now_ms(), 15);
    app->vault.unlock_minutes = 15;
  }

  auto pop = std::make_shared<PopState>();
  pop->kept.emplace("<p>kept</p>", std::nullopt, false);
  handle->manage(pop);
  auto reminders = std::make_shared<Reminders>();
  reminders->task = std::make_shared<TaskWaker>(handle->runtime().io());
  handle->manage(reminders);
  auto job = std::make_shared<TaskWaker>(handle->runtime().io());
  auto jobs = std::make_shared<BackgroundJobs>();
  jobs->add(job);
  handle->manage(jobs);
  // Declared ahead of note, which reads it, and filled afterwards, because the worker's own
  // callback needs note.
  std::shared_ptr<SyncWorker> worker;
  // Runs on whichever thread a step ends on, so notes has its own mutex. The capture lock is
  // released before that one is taken, so the two are never held together here.
  note = [&](const std::string& step) {
    bool kept = false;
    {
      std::lock_guard lock(pop->capture_mutex);
      kept = pop->kept.has_value();
    }
    std::lock_guard lock(mutex);
    notes.push_back(step + ": reminders " + (reminders->task->aborted() ? "ended" : "on") + ", jobs " +
                    (job->aborted() ? "ended" : "on") + ", sync worker " +
                    (worker->shared->stop ? "stopping" : "on") + ", Pop text " + (kept ? "kept" : "wiped"));
  };
  worker = sync_worker_start(app, [&](SyncWorkerShared&) {
    return std::make_unique<NoDrives>([&] { note("sync worker"); });
  });
  handle->manage(worker);
  const int stop_fd = ::eventfd(0, EFD_CLOEXEC);
  ASSERT_GE(stop_fd, 0);
  // The thread sleeps in poll until the eventfd becomes readable, and starts over only when a
  // signal interrupts it. ThemeWatch owns the descriptor; the thread just uses its number.
  handle->manage(std::make_shared<ThemeWatch>(UniqueFd(stop_fd), std::thread([&, stop_fd] {
    pollfd p{stop_fd, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    note("theme watcher");
  })));

  exit_steps(backend);
  sync_worker_guard(*worker);  // a worker the exit left running (nothing once it is stopped)

  // Line by line: the watcher ends while all else is on, the worker ends after reminders and jobs
  // but before the Pop text is wiped, and the vault locks after the wipe.
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "theme watcher: reminders on, jobs on, sync worker on, Pop text kept",
                       "sync worker: reminders ended, jobs ended, sync worker stopping, Pop text kept",
                       "vault locked: reminders ended, jobs ended, sync worker stopping, Pop text wiped",
                   }));
  auto read = app->store.read_blocking();
  EXPECT_EQ(read.store(), nullptr) << "the store is closed last";
}

}  // namespace
}  // namespace quillory::desktop
