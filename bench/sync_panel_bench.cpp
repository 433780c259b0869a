// The sync panel's status against the bare reads it is made of, in the same
// run: sync_status through the whole command path (the headless shell's
// invoke, the hop to the pool, the store reads, the worker status, the
// answer's JSON) over 1,000 stacks, half of them synced, with a listing of
// 200 stacks on Google Drive, vs the same store reads called directly
// (target: at most 2x). The ratio is printed after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/ratio_reporter.h"
#include "core/store/query.h"
#include "core/store/stacks/stack_rows.h"
#include "core/store/test_store.h"
#include "core/sync/status/sync_status.h"
#include "desktop/app/accessors.h"
#include "desktop/commands/command_table.h"
#include "desktop/platform/headless/headless_shell.h"
#include "desktop/sync_worker/sync_worker.h"

namespace {

using namespace quillory;
using namespace quillory::desktop;

// Listed stacks are fewer than stored ones, so the ids made for the listing from even numbers all
// exist in the store.
constexpr int kStacks = 1'000;
constexpr int kListed = 200;

// Pads with zeros to 26 characters: "01HSTACK" and 7 give the prefix, 17 zeros and "7". Prefix and
// digits together must not exceed 26, or the unsigned subtraction wraps round to a huge length.
std::string id_of(const char* prefix, int i) {
  std::string digits = std::to_string(i);
  std::string id = prefix;
  id += std::string(26 - id.size() - digits.size(), '0');
  return id + digits;
}

// A whole app without a window: the runtime, the headless shell with its command handler, the
// store and a sync worker. The constructor fills the store and gives the worker a listing, so that
// sync_status has both to report on.
struct Panel {
  TempDir dir;
  Runtime runtime{2, 4};
  std::shared_ptr<platform::HeadlessShell> shell = std::make_shared<platform::HeadlessShell>();
  std::shared_ptr<AppState> app;
  std::shared_ptr<CommandContext> ctx = std::make_shared<CommandContext>(runtime);
  std::shared_ptr<SyncWorker> worker = std::make_shared<SyncWorker>();

  Panel() {
    app = app_state_new(runtime, dir.path() / "Quillory" / "quillory.db", std::make_shared<EventSink>(shell),
                        MachineIdentity{});
    ctx->set_app(app);
    // The worker gets its shared state before it is handed to the app handle, and the listing is
    // later put into that same state.
    worker->shared = std::make_shared<SyncWorkerShared>();
    ctx->handle()->manage(worker);
    shell->set_handler(make_invoke_handler(ctx));
    auto filled = app_read(*app, [](const Store& s) {
      return store_write(s, [](Connection& c) -> Status {
        for (int i = 0; i < kStacks; ++i) {
          const std::string id = id_of("01HSTACK", i);
          // Even numbers are synced, 500 of the 1,000, and each of those also gets a sync_stack
          // row with a last pull time.
          const char* sync = i % 2 == 0 ? "drive" : "off";
          QUILLORY_TRY(core_result(execute(c,
                                           "INSERT INTO stacks (id, name, sort, sync, created_at, modified_at) "
                                           "VALUES (?1, ?1, ?2, ?3, '2026-01-01T00:00:00.000Z', "
                                           "'2026-01-01T00:00:00.000Z')",
                                           {id, i, sync})));
          if (i % 2 == 0) {
            QUILLORY_TRY(core_result(execute(
                c, "INSERT INTO sync_stack (stack_id, provider, last_pull_at) VALUES (?1, 'drive', ?2)",
                {id, "2026-01-02T00:00:00.000Z"})));
          }
        }
        return {};
      });
    });
    if (!filled) {
      std::fprintf(stderr, "fill: %s\n", filled.error().message.c_str());
      std::abort();
    }
    std::vector<DriveStackRecord> listing;
    for (int i = 0; i < kListed; ++i) {
      DriveStackRecord r;
      // Even entries reuse the ids of synced stacks in the store, and odd ones get an id the store
      // does not have. The 200 listed are thus 100 known stacks and 100 that exist in the listing
      // alone.
      r.id = id_of(i % 2 == 0 ? "01HSTACK" : "01HOTHER", i);
      r.name.value = "Listed " + std::to_string(i);
      r.devices = {{"01J00000000000000000000DV1", "Laptop", true}};
      r.notes = 5;
      listing.push_back(std::move(r));
    }
    if (!status_set_listing(worker->shared->status, Drive::drive, 0, std::move(listing))) std::abort();
  }
  // The destructor's body runs before the members are destroyed, so the runtime is stopped while
  // the app, context and worker still exist.
  ~Panel() { runtime.stop(); }
};

// Built on first use, which in both benchmarks comes before the timed loop.
Panel& panel() {
  static Panel p;
  return p;
}

void BM_SyncStatusCommand(benchmark::State& state) {
  auto& p = panel();
  for (auto _ : state) {
    // Waits for the answer and checks its kind, so an error answer is not timed as a success.
    auto a = p.shell->invoke("main", "sync_status", "{}");
    if (a.kind != platform::Answer::Kind::value) state.SkipWithError("sync_status failed");
    benchmark::DoNotOptimize(a);
  }
}
// Wall time is measured because part of the work runs on pool threads, which the calling thread's
// CPU time would miss. It also adds "/real_time" to the name.
BENCHMARK(BM_SyncStatusCommand)->UseRealTime();

// The rows and counts the answer is made of, read directly.
void BM_SyncStatusBareReads(benchmark::State& state) {
  auto& p = panel();
  // Access to the store is taken once and held for the whole loop, so getting it is not part of
  // the bare time. `store` refers to what `read` gives out, so `read` has to stay in scope.
  auto read = p.app->store.read_blocking();
  const Store& store = *read.store();
  for (auto _ : state) {
    auto stacks = stacks_list_with_counts(store, true);
    auto pulls = sync_stacks_last_pull_read(store);
    auto tags = sync_stacks_tag_counts_read(store);
    auto added = sync_stacks_added_from_read(store);
    benchmark::DoNotOptimize(stacks);
    benchmark::DoNotOptimize(pulls);
    benchmark::DoNotOptimize(tags);
    benchmark::DoNotOptimize(added);
  }
}
// Uses wall time like the command benchmark; otherwise the ratio would set two different clocks
// against each other.
BENCHMARK(BM_SyncStatusBareReads)->UseRealTime();

}  // namespace

// The names carry the "/real_time" suffix that UseRealTime adds; without it they would not match
// the registered runs.
int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& r) {
    r.print_ratio("sync_status of 1,000 stacks: command path vs bare reads", "BM_SyncStatusCommand/real_time",
                  "BM_SyncStatusBareReads/real_time", 2.0);
  });
}
