// A sync worker run with nothing to change against the stack runs it is made
// of, in the same run: 2 drives x 25 synced stacks on the in-memory drives,
// the worker's whole stacks run (the marking pass, each drive's shared file
// and stacks, the status, the Vault key tidy) vs calling sync_stack_run for
// the same stacks with the same clients in a loop (target: at most 1.2x).
// The ratio is printed after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "core/store/query.h"
#include "core/store/test_store.h"
#include "core/sync/cycle/stack_run.h"
#include "desktop/accounts/accounts.h"
#include "desktop/accounts/saved_accounts.h"
#include "desktop/app/accessors.h"
#include "desktop/drives/factory/drive_factory.h"
#include "desktop/drives/testing/fake_google_drive.h"
#include "desktop/drives/testing/fake_onedrive.h"
#include "desktop/drives/testing/fake_token_endpoint.h"
#include "desktop/drives/testing/memory_credentials.h"
#include "desktop/platform/headless/headless_shell.h"
#include "desktop/sync_worker/app_sync_tasks.h"

namespace {

using namespace quillory;
using namespace quillory::desktop;

// The setup loop makes twice this many stacks, 50 in all, and hands them out in turn, so each
// drive gets exactly 25.
constexpr int kStacksPerDrive = 25;

// Both benchmarks share this one fixture, so they run over the same store, accounts and fake
// drives. Members are destroyed in reverse order, so the factory and the tasks go before the
// accounts, the app and the fakes they were built on.
struct Bench {
  TempDir dir;
  Runtime runtime{1, 2};
  testing::FakeGoogleDrive google;
  testing::FakeOneDrive onedrive;
  testing::FakeTokenEndpoint tokens{"g", std::nullopt};
  std::shared_ptr<testing::MemoryCredentials> credentials = std::make_shared<testing::MemoryCredentials>();
  std::shared_ptr<Accounts> accounts;
  DriveFactorySettings settings;
  std::shared_ptr<AppState> app;
  SyncWorkerShared shared;
  std::unique_ptr<SyncWorkerTasks> tasks;
  std::unique_ptr<DriveFactory> factory;
  std::string device;
  std::vector<std::pair<std::string, StackSync>> stacks;

  Bench() {
    // This must be the same string as the refresh secret saved for each account below, and the
    // client id "g" set for both services must match the one the endpoint was built with.
    tokens.accept("refresh");
    ServiceSettings services;
    services.google_client_id = "g";
    services.microsoft_client_id = "g";
    services.google_token_endpoint = tokens.url();
    services.microsoft_token_endpoint = tokens.url();
    services.google_api_base = google.base();
    services.graph_api_base = onedrive.base();
    accounts = std::make_shared<Accounts>(oauth_providers(services), credentials);
    settings = drive_factory_settings(services);
    app = app_state_new(runtime, dir.path() / "Quillory" / "quillory.db",
                        std::make_shared<EventSink>(std::make_shared<platform::HeadlessShell>()), MachineIdentity{});
    // The saved accounts are filed under the store's own device id, so the app has to be open
    // before they can be written.
    device = *app_read(*app, [](const Store& s) -> Result<std::string> { return s.device_id(); });
    for (auto p : {DriveProvider::google_drive, DriveProvider::onedrive}) {
      if (account_saved_write(*credentials, device, p, SavedAccount{.account = "me", .refresh = SecretText("refresh")}) !=
          SavedWrite::done) {
        std::abort();
      }
    }
    for (int i = 0; i < 2 * kStacksPerDrive; ++i) {
      std::string digits = std::to_string(i);
      // Zero padding keeps every id at 26 characters and in the order of i: for i = 7 it is the
      // 9-character prefix, 16 zeros and "7".
      std::string id = "01HSYNCED" + std::string(17 - digits.size(), '0') + digits;
      const StackSync sync = i % 2 == 0 ? StackSync::drive : StackSync::onedrive;
      stacks.emplace_back(id, sync);
      auto made = app_read(*app, [&](const Store& s) {
        return store_read(s, [&](Connection& c) {
          return core_result(execute(c,
                                     "INSERT INTO stacks (id, name, sort, sync, created_at, modified_at) VALUES "
                                     "(?1, ?1, ?2, ?3, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
                                     {id, i, sync == StackSync::drive ? "drive" : "onedrive"}));
        });
      });
      if (!made) std::abort();
    }
    // The callback captures this and builds a factory from accounts and settings whenever the
    // tasks ask for one, so the fixture must stay at one address; the static in bench() sees to
    // that.
    tasks = app_sync_tasks_new(app, shared, [this](const std::atomic<bool>* stop, std::function<bool()> interrupted) {
      return std::make_unique<DriveFactory>(accounts, settings, stop, std::move(interrupted));
    });
    // The plain loop gets its drives from this factory, which has the same accounts and settings
    // but no stop flag.
    factory = std::make_unique<DriveFactory>(accounts, settings, nullptr);
    // The first run writes every stack's files; later ones find nothing to do.
    if (!tick() || !tick()) std::abort();
  }
  // Stops the runtime while every member still exists, since members are destroyed only after this
  // body ends.
  ~Bench() { runtime.stop(); }

  // True when both drives ran to the end.
  bool tick() {
    // A false result is remembered but does not return early, so end_run is reached on every path
    // that returns.
    bool ok = tasks->begin_run({true, true});
    for (Drive d : kDrives) {
      // Kept apart from the && below, which would otherwise skip the second drive once ok is
      // false.
      const RunOutcomeKind kind = tasks->run_drive(d).kind;
      ok = ok && kind == RunOutcomeKind::ok;
      tasks->apply_outcome(d, kind);
    }
    tasks->end_run();
    return ok;
  }
};

// Built on the first call, which each benchmark makes before its timed loop, so the setup is not
// measured.
Bench& bench() {
  static Bench b;
  return b;
}

void BM_WorkerRun(benchmark::State& state) {
  auto& b = bench();
  for (auto _ : state) {
    if (!b.tick()) state.SkipWithError("a drive did not run to the end");
  }
  // Checked after timing: a run can end ok, yet its time would mean little if some stack were left
  // unsynced.
  for (const auto& [id, sync] : b.stacks) {
    const Drive d = sync == StackSync::drive ? Drive::drive : Drive::onedrive;
    if (status_stack_state_get(b.shared.status, id, d) != SyncState::synced) state.SkipWithError("a stack is not synced");
  }
}
// Wall time also covers waiting and work on other threads, and it adds the "/real_time" suffix
// that main looks the results up by.
BENCHMARK(BM_WorkerRun)->UseRealTime();

void BM_StackRunLoop(benchmark::State& state) {
  auto& b = bench();
  // The clients are made once, outside the timed loop.
  Drives drives = b.factory->make(b.device);
  // The read handle must outlive store, which refers into it, so it is held for the whole
  // benchmark.
  auto read = b.app->store.read_blocking();
  const Store& store = *read.store();
  for (auto _ : state) {
    for (const auto& [id, sync] : b.stacks) {
      CloudDrive& drive = sync == StackSync::drive ? *drives.google : *drives.onedrive;
      auto report = sync_stack_run(store, drive, id, sync, time_now_ms(), std::nullopt);
      // Three things count as failure: an error, an empty report, and a report that gives a reason
      // for stopping early.
      if (!report || !*report || (*report)->stop_reason) state.SkipWithError("a stack run failed");
      benchmark::DoNotOptimize(report);
    }
  }
}
BENCHMARK(BM_StackRunLoop)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& r) {
    r.print_ratio("worker run, 2 drives x 25 stacks: worker vs sync_stack_run loop", "BM_WorkerRun/real_time",
                  "BM_StackRunLoop/real_time", 1.2);
  });
}
