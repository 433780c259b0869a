// Due reminders under load: 1,000 to-dos fall due at once while the
// reminders task runs over a real store; timed from the moment they are due
// until the 1,000th notification. Each run checks that the notifications
// came one per to-do, in due order (then by note id), and that a restart over
// the same database announces none of them again; a run that fails a check
// is reported as an error. Counters: notifications shown, repeats after the
// restart.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/settings/detection_settings.h"
#include "core/notes/note_accessors.h"
#include "core/store/query.h"
#include "core/store/row.h"
#include "core/store/stacks/stack_writes.h"
#include "core/store/test_store.h"
#include "desktop/app/accessors.h"
#include "desktop/platform/headless/headless_notifications.h"
#include "desktop/platform/headless/headless_shell.h"
#include "desktop/reminders/due_reminders.h"

namespace {

using namespace quillory;
using namespace quillory::desktop;
using namespace std::chrono_literals;

constexpr int kDue = 1000;

// One program lifetime over the database at `db`.
struct Program {
  // The runtime is declared first, so it is destroyed last, after the handle, the notifications
  // and the app that are built on it.
  Runtime runtime{2, 4};
  std::shared_ptr<AppHandle> handle = std::make_shared<AppHandle>(runtime);
  std::shared_ptr<platform::HeadlessNotifications> shown = std::make_shared<platform::HeadlessNotifications>();
  std::shared_ptr<AppState> app;

  // Registers the app state and the notifications with the handle that reminders_start receives.
  // The notifications go in under their interface type, while `shown` keeps the concrete object so
  // the benchmark can read its count.
  explicit Program(const std::filesystem::path& db) {
    app = app_state_new(runtime, db, std::make_shared<EventSink>(std::make_shared<platform::HeadlessShell>()), {});
    handle->manage(app);
    handle->manage<platform::Notifications>(shown);
  }
  // Runs `f` on a pool thread and blocks the caller until its result is there, so `f` may capture
  // the caller's locals by reference. An exception thrown in `f` comes out of get().
  template <class F>
  auto on_pool(F f) {
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto done = task.get_future();
    asio::post(runtime.pool(), [&task] { task(); });
    return done.get();
  }

  // The store is closed on the pool, and so before the runtime is stopped: the posted job needs a
  // running pool, and get() would otherwise have nothing to wake it.
  ~Program() {
    on_pool([this] {
      state_store_close(*app);
      return 0;
    });
    runtime.stop();
  }
};

// Polls about once a millisecond, which can add that much to a measured time. The condition is
// tested before the deadline, so it gets one look even with a limit of zero.
bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

void BM_ThousandDueAtOnce(benchmark::State& state) {
  std::size_t repeats = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TempDir dir;
    const auto db = dir.path() / "Quillory" / "quillory.db";
    std::vector<std::pair<Timestamp, std::string>> due;
    Timestamp all_due{};
    {
      // This block ends the first program, closing its store, before the second one opens the same
      // database.
      Program p(db);
      const bool ready = p.on_pool([&] {
        DetectionSettingsPatch on;
        on.reminders = true;
        if (!app_read(*p.app, [&](const Store& s) { return detection_settings_save(s, on); })) return false;
        auto stack = app_read(*p.app, [](const Store& s) { return store_stack_insert(s, NewStack{"Due", {}, {}}); });
        if (!stack) return false;
        all_due = time_now_ms() + 2s;
        for (int i = 0; i < kDue; ++i) {
          // `all_due` is the latest due time and the others lie up to 16 ms before it: i = 0 and i
          // = 17 both get `all_due`, i = 16 gets 16 ms less. The 1,000 to-dos thus share 17
          // instants, 58 or 59 on each.
          const Timestamp at = all_due - std::chrono::milliseconds(i % 17);  // many ties, broken by id
          NewNote note;
          note.html = "<p>to do</p>";
          note.kind = Kind::todo;
          note.due_at = at;
          auto made = app_read(*p.app, [&](const Store& s) { return note_create_accessor(s, stack->id, note); });
          if (!made) return false;
          due.emplace_back(at, made->id);
        }
        return true;
      });
      if (!ready) {
        state.SkipWithError("the to-dos could not be stored");
        return;
      }
      // Pairs compare by due time first and by note id second, which is the order the deliveries
      // are checked against.
      std::sort(due.begin(), due.end());
      auto reminders = reminders_start(p.handle);
      std::this_thread::sleep_until(std::chrono::steady_clock::now() + (all_due - time_now_ms()));
      state.ResumeTiming();
      const bool all = wait_for([&] { return p.shown->count() >= kDue; }, 120s);
      state.PauseTiming();
      // The wait above ends at the 1,000th notification; this pause gives a surplus one time to
      // arrive, so that the exact count below can catch it.
      std::this_thread::sleep_for(100ms);
      reminders_stop(*reminders);
      if (!all || p.shown->count() != kDue) {
        state.SkipWithError("not every due to-do was announced exactly once");
        return;
      }
      // The order comes from the delivery rows in the store, read by rowid, and not from the
      // headless notifications, which are only counted here.
      auto order = p.on_pool([&] {
        return app_read(*p.app, [](const Store& s) {
          return store_read(s, [](Connection& c) {
            return core_result(query_rows(c, "SELECT note_id FROM reminder_deliveries ORDER BY rowid", {},
                                          [](const Row& row) { return row.text(0); }));
          });
        });
      });
      std::vector<std::string> expected;
      for (const auto& d : due) expected.push_back(d.second);
      if (!order || *order != expected) {
        state.SkipWithError("the to-dos were not announced in due order");
        return;
      }
    }
    {
      Program again(db);
      auto reminders = reminders_start(again.handle);
      std::this_thread::sleep_for(500ms);
      reminders_stop(*reminders);
      repeats += again.shown->count();
    }
    // The timer has to be running when the loop comes round, because the library stops it itself
    // after the last iteration.
    state.ResumeTiming();
  }
  state.counters["notifications"] = kDue;
  state.counters["repeats_after_restart"] = static_cast<double>(repeats);
  if (repeats != 0) state.SkipWithError("a restart announced a to-do again");
}
// The work happens on other threads, so real time is measured and not the CPU time of this one.
BENCHMARK(BM_ThousandDueAtOnce)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
