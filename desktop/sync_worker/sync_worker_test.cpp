// The sync worker's schedule tables through a fake WorkerClock (virtual time,
// scripted messages) and fake tasks that record when each drive ran or was
// listed; and the real thread: Sync now, and a quick exit while a run stalls.
#include "desktop/sync_worker/sync_worker.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

#include "desktop/logging/log.h"
#include "desktop/platform/headless/headless_shell.h"
#include "desktop/runtime/runtime.h"

namespace quillory::desktop {
namespace {

using Msg = SyncMessage;
using K = SyncMessageKind;

// Virtual seconds since the origin; messages arrive at scripted times; the
// script's end disconnects the channel.
class FakeClock final : public WorkerClock {
 public:
  FakeClock(std::multimap<int, Msg> script, int end) : script_(std::move(script)), end_(end) {}
  WorkerInstant now() override { return origin_ + seconds{t_}; }
  // Time jumps straight to the next script message or the deadline, whichever comes first, so 2000
  // virtual seconds pass without sleeping.
  Received recv_until(SyncChannel& channel, std::optional<WorkerInstant> deadline) override {
    if (auto r = channel.try_recv(); r.status == RecvStatus::message) return r;
    // Rounded up, so that a timeout never reports a time before the deadline: 4.2 s after the
    // origin becomes second 5, where rounding down would wake the schedule too early.
    const std::optional<int> due =
        deadline ? std::optional(static_cast<int>(std::chrono::ceil<seconds>(*deadline - origin_).count()))
                 : std::nullopt;
    // On a tie the message wins. With a deadline and a message both at 40, the message is returned
    // first, and a next call with the same deadline times out, still at 40.
    if (!script_.empty() && (!due || script_.begin()->first <= *due)) {
      auto it = script_.begin();
      t_ = std::max(t_, it->first);
      Msg m = it->second;
      script_.erase(it);
      return {RecvStatus::message, m};
    }
    // Disconnecting is what ends the schedule loop; without it, periodic runs or retries would go
    // on for good. A deadline equal to end_ still fires.
    if (!due || *due > end_) return {RecvStatus::disconnected, {}};
    // A deadline already in the past must not turn the virtual time back.
    t_ = std::max(t_, *due);
    return {RecvStatus::timeout, {}};
  }
  int t() const { return t_; }

 private:
  WorkerInstant origin_ = std::chrono::steady_clock::now();
  std::multimap<int, Msg> script_;
  int end_;
  int t_ = 0;
};

class FakeTasks final : public SyncWorkerTasks {
 public:
  explicit FakeTasks(FakeClock& clock) : clock_(clock) {}
  bool begin_run(std::array<bool, kDriveCount>) override { return synced; }
  void apply_outcome(Drive, RunOutcomeKind) override {}
  RunOutcome run_drive(Drive d) override {
    // The time is noted before the outcome is asked for, so a run whose outcome throws is still in
    // runs.
    runs[drive_index(d)].push_back(clock_.t());
    return outcome ? outcome(d, clock_.t()) : RunOutcome{};
  }
  void end_run() override {}
  ListingOutcome list_drive(Drive d) override {
    lists[drive_index(d)].push_back(clock_.t());
    return listing ? listing(d) : ListingOutcome{ListingKind::listed};
  }
  void drop_drives() override { ++dropped; }

  // Answered by begin_run. The periodic tests set it; with the default false, a drive that
  // succeeded at 0 is expected to stay idle, as runs[1] in the back-off test shows up to second
  // 2000.
  bool synced = false;
  std::function<RunOutcome(Drive, int)> outcome;
  std::function<ListingOutcome(Drive)> listing;
  std::array<std::vector<int>, kDriveCount> runs;
  std::array<std::vector<int>, kDriveCount> lists;
  int dropped = 0;

 private:
  FakeClock& clock_;
};

struct Run {
  std::multimap<int, Msg> script;
  int end = 2000;
  std::function<void(FakeTasks&)> setup;
};

struct Result {
  std::array<std::vector<int>, kDriveCount> runs;
  std::array<std::vector<int>, kDriveCount> lists;
  int dropped = 0;
};

// Runs the real sync_worker_schedule on the calling thread with fresh state, and returns once the
// script has run out or a stop message ended it. The records are copied out because the tasks die
// with this call.
Result run(Run r) {
  FakeClock clock(std::move(r.script), r.end);
  FakeTasks tasks(clock);
  if (r.setup) r.setup(tasks);
  SyncWorkerShared shared;
  std::atomic<bool> interrupt{false};
  ScheduleState schedule;
  sync_worker_schedule(schedule, clock, shared, tasks, interrupt);
  return {tasks.runs, tasks.lists, tasks.dropped};
}

using V = std::vector<int>;
const Msg kChanged{K::changed};

// Each change moves the run to 5 s after itself: the last one at 14 gives 19, well before the cap
// at 10 + 30 = 40.
TEST(SyncSchedule, ChangesAreDebouncedFiveSecondsAndAtMostThirty) {
  // Both drives are due at start: the first run is at 0.
  EXPECT_EQ(run({{{10, kChanged}, {12, kChanged}, {14, kChanged}}}).runs[0], (V{0, 19}));
  std::multimap<int, Msg> steady;
  // Changes every 2 s never leave 5 quiet seconds, so the cap decides: 10 + 30 = 40. The next
  // burst starts at 42, and its last change at 60 gives 65, ahead of its own cap at 72.
  for (int t = 10; t <= 60; t += 2) steady.emplace(t, kChanged);
  EXPECT_EQ(run({steady, 100}).runs[0], (V{0, 40, 65}));
}

TEST(SyncSchedule, AFailingDriveBacksOffSixtyThenOneTwentyThenTwoFortyThenWaits) {
  auto offline = [](FakeTasks& t) {
    t.outcome = [](Drive d, int) { return d == Drive::drive ? RunOutcome{RunOutcomeKind::failed} : RunOutcome{}; };
  };
  auto r = run({{}, 2000, offline});
  // Each wait counts from the failed run: 0 + 60, 60 + 120, 180 + 240. After the fourth failure no
  // retry comes before the script ends at 2000.
  EXPECT_EQ(r.runs[0], (V{0, 60, 180, 420}));
  EXPECT_EQ(r.runs[1], (V{0}));
  // A change does not run a drive before its retry; Sync now does.
  auto early = run({{{20, kChanged}, {100, Msg{K::sync_now}}}, 150, offline});
  // The change at 20 waits for the retry at 60; the second retry would be at 180, but Sync now
  // brings it forward to 100.
  EXPECT_EQ(early.runs[0], (V{0, 60, 100}));
}

TEST(SyncSchedule, WaitsOfTheDriveAndSignInsHoldADriveUntilTheirTrigger) {
  struct Case {
    const char* name;
    RunOutcome first;
    std::multimap<int, Msg> script;
    V runs;
  };
  const Case cases[] = {
      {"rate limited 90 s", {RunOutcomeKind::rate_limited, seconds{90}}, {{30, Msg{K::sync_now}}}, {0, 90}},
      {"sign-in: Sync now leaves it, Connected runs it",
       {RunOutcomeKind::sign_in_needed},
       {{30, Msg{K::sync_now}}, {50, Msg{K::connected, 0}}},
       {0, 50}},
      {"too new", {RunOutcomeKind::too_new}, {{30, Msg{K::sync_now}}, {40, kChanged}}, {0}},
      {"interrupted: the debounce starts again", {RunOutcomeKind::interrupted}, {}, {0, 5}},
      {"run again", {RunOutcomeKind::run_again}, {}, {0, 0}},
      {"more to fetch", {RunOutcomeKind::ok, seconds{0}, true}, {}, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run({c.script, 200, [&](FakeTasks& t) {
                    // n counts the runs of Drive::drive alone, because && skips n++ for the other
                    // drive. So c.first is the outcome of its first run, and later runs succeed.
                    t.outcome = [&, n = 0](Drive d, int) mutable {
                      return d == Drive::drive && n++ == 0 ? c.first : RunOutcome{};
                    };
                  }});
    EXPECT_EQ(r.runs[0], c.runs);
  }
}

TEST(SyncSchedule, PeriodicRunsFollowTheMainWindowOrTheBackgroundTick) {
  auto synced = [](FakeTasks& t) { t.synced = true; };
  EXPECT_EQ(run({{{0, Msg{K::main_window, 1}}}, 700, synced}).runs[0], (V{0, 300, 600}));
  // Without the window the background job's ticks trigger the runs.
  EXPECT_EQ(run({{{100, Msg{K::tick}}, {250, Msg{K::tick}}}, 700, synced}).runs[0], (V{0, 100, 250}));
  // With the window a tick does nothing.
  EXPECT_EQ(run({{{0, Msg{K::main_window, 1}}, {100, Msg{K::tick}}}, 400, synced}).runs[0], (V{0, 300}));
}

TEST(SyncSchedule, AFailingPanelListingIsRetriedSixtyOneTwentyTwoFortyThenEveryThreeHundred) {
  auto r = run({{{10, Msg{K::panel, 1}}}, 1500, [](FakeTasks& t) {
                  t.listing = [](Drive d) {
                    return ListingOutcome{d == Drive::drive ? ListingKind::failed : ListingKind::listed};
                  };
                }});
  // The gaps are 60, 120, 240 and then 300 each; the next listing would be at 1630, past the end.
  // The drive that answered listed is not asked again in that time.
  EXPECT_EQ(r.lists[0], (V{10, 70, 190, 430, 730, 1030, 1330}));
  EXPECT_EQ(r.lists[1], (V{10}));
  // Closing the main window closes the panel: no more refreshes.
  auto closed = run({{{10, Msg{K::panel, 1}}, {100, Msg{K::main_window, 0}}}, 1500, [](FakeTasks& t) {
                       t.listing = [](Drive) { return ListingOutcome{ListingKind::failed}; };
                     }});
  // The retry due at 190 is gone, since the window closed at 100.
  EXPECT_EQ(closed.lists[0], (V{10, 70}));
}

TEST(SyncSchedule, StopWhileWaitingEndsWithoutATick) {
  auto r = run({{{50, Msg{K::stop}}, {60, Msg{K::sync_now}}}});
  EXPECT_EQ(r.runs[0], (V{0}));
}

TEST(SyncSchedule, APanickingTickIsLoggedAndTheLoopGoesOn) {
  LogCapture log;
  auto r = run({{{10, Msg{K::sync_now}}}, 100, [](FakeTasks& t) {
                  t.outcome = [n = 0](Drive, int) mutable -> RunOutcome {
                    if (n++ == 0) throw std::runtime_error("boom");
                    return {};
                  };
                }});
  EXPECT_EQ(log.count("the sync worker panicked"), 1u);
  EXPECT_EQ(r.dropped, 1);
  EXPECT_EQ(r.runs[0], (V{0, 10}));
}

// The real thread: Sync now reaches it, and exit joins it within
// two seconds while a run is stuck in a drive call that only the stop flag ends.
TEST(SyncWorkerThread, SyncNowRunsItAndExitEndsAStalledRunQuickly) {
  Runtime runtime(1, 1);
  auto app = app_state_new(runtime, std::nullopt, std::make_shared<EventSink>(std::make_shared<platform::HeadlessShell>()),
                           MachineIdentity{});
  struct Stalling final : SyncWorkerTasks {
    explicit Stalling(SyncWorkerShared& s) : shared(s) {}
    bool begin_run(std::array<bool, kDriveCount>) override { return false; }
    void apply_outcome(Drive, RunOutcomeKind) override {}
    RunOutcome run_drive(Drive) override {
      // The third call hangs, and polling shared.stop is its only way out, so the guard's quick
      // return depends on that flag being set.
      if (++runs < 3) return {};
      while (!shared.stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return {RunOutcomeKind::interrupted};
    }
    void end_run() override {}
    ListingOutcome list_drive(Drive) override { return {}; }
    void drop_drives() override {}
    SyncWorkerShared& shared;
    std::atomic<int> runs{0};
  };
  Stalling* tasks = nullptr;
  auto worker = sync_worker_start(app, [&](SyncWorkerShared& s) {
    auto t = std::make_unique<Stalling>(s);
    // The worker owns the tasks; this plain pointer lets the test watch the count. The factory
    // must have run before sync_worker_start returns, because the loops below use the pointer at
    // once.
    tasks = t.get();
    return t;
  });
  // The first run (both drives) is two calls; the run Sync now starts stalls.
  while (tasks->runs < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  sync_worker_send(*worker, {K::sync_now});
  while (tasks->runs < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Taken only once the third run is under way, so that the guard is timed against a stalled run.
  const auto start = std::chrono::steady_clock::now();
  sync_worker_guard(*worker);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(app->sync_interrupt->load());
  sync_worker_send(*worker, {K::sync_now});  // after the end: ignored
  runtime.stop();
}

}  // namespace
}  // namespace quillory::desktop
