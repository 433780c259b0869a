// The stack sync run's figure: one run with nothing to do over a synced stack
// of 50,000 notes (every note pushed before, the head on the drive current)
// against reading the head file and the change log bare: one get from the
// same test drive, the JSON parse, one SELECT of the stack's pending rows.
// A third benchmark times only the drive calls every pass must make (the
// devices folder listed by the pull, this device's head read back, this
// device's folder listed for the duplicate repair), the floor under the run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "bench/bench_store.h"
#include "bench/own_files_seed.h"
#include "bench/ratio_reporter.h"
#include "core/json/json_read.h"
#include "core/sync/cycle/stack_run.h"
#include "core/sync/drive/testing/folder_drive.h"
#include "core/sync/files/head_file.h"
#include "core/sync/files/sync_paths.h"

namespace {

using namespace quillory;

constexpr const char* kStack = "01HZZZZZZZZZZZZZZZZZZZZZB1";
constexpr int kNotes = 50'000;

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "%s failed\n", what);
  std::exit(1);
}

struct RunSetup {
  TempDir drive_dir;
  TempDir store_dir;
  std::optional<Store> store;
  std::optional<testing::FolderDrive> drive;
  Timestamp now = time_now_ms();
  std::string head_path;
  std::string devices_folder;
  std::string own_folder;

  RunSetup() {
    store.emplace(bench::open_store_with_stack(store_dir.path() / "quillory.db", kStack));
    drive.emplace(drive_dir.path());
    const std::string device = store->device_id();
    auto made = store_write(*store, [&](Connection& c) -> Status {
      QUILLORY_TRY(bench::seed_own_files(c, kStack, device, kNotes, 1));
      return exec(c,
                  "INSERT INTO sync_stack (stack_id, provider, remote_folder, head_seq, last_pull_at, "
                  "blobs_listed_at) VALUES (?1, 'drive', ?2, ?3, ?4, ?4)",
                  {kStack, std::string("stacks/") + kStack, kNotes, now});
    });
    if (!made) die("setup");
    // The first run writes the head; later runs at the same instant find it current.
    auto first = sync_stack_run(*store, *drive, kStack, StackSync::drive, now, std::nullopt);
    if (!first || !*first || (*first)->stop_reason) die("first run");
    head_path = *sync_path_head_file(kStack, device);
    devices_folder = std::string("stacks/") + kStack + "/devices";
    own_folder = devices_folder + "/" + device;
  }
};

RunSetup& setup() {
  static RunSetup s;
  return s;
}

void BM_NothingToDoRun(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) {
    auto r = sync_stack_run(*s.store, *s.drive, kStack, StackSync::drive, s.now, std::nullopt);
    if (!r || !*r || (*r)->stop_reason || (*r)->notes_written != 0) die("run");
  }
}
BENCHMARK(BM_NothingToDoRun)->Unit(benchmark::kMillisecond);

void BM_BareHeadAndChangeLog(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) {
    auto got = s.drive->get(s.head_path);
    if (!got) die("get");
    auto parsed = json_parse_value(got->bytes);
    if (!parsed) die("parse");
    benchmark::DoNotOptimize(parsed->size());
    auto rows = store_read(*s.store, [](Connection& c) {
      return core_result(query_rows(c,
                                    "SELECT seq, note_id FROM change_log WHERE stack_id = ?1 AND note_id NOT IN "
                                    "(SELECT note_id FROM sync_held) ORDER BY seq",
                                    {kStack}, rows::i64_0));
    });
    if (!rows) die("select");
    benchmark::DoNotOptimize(rows->size());
  }
}
BENCHMARK(BM_BareHeadAndChangeLog)->Unit(benchmark::kMillisecond);

void BM_PassDriveCallsAlone(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) {
    auto devices = s.drive->list(s.devices_folder);
    if (!devices) die("list devices");
    auto got = s.drive->get(s.head_path);
    if (!got) die("get");
    auto parsed = sync_head_file_parse(got->bytes);
    if (!parsed) die("parse");
    auto own = s.drive->list(s.own_folder);
    if (!own) die("list own folder");
    benchmark::DoNotOptimize(devices->size() + own->size() + parsed->entries.size());
  }
}
BENCHMARK(BM_PassDriveCallsAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& r) {
    r.print_ratio("sync run, nothing to do (50,000 notes) vs bare head+log", "BM_NothingToDoRun",
                  "BM_BareHeadAndChangeLog", 2.0);
    r.print_ratio("  of which the drive calls every pass makes", "BM_PassDriveCallsAlone", "BM_BareHeadAndChangeLog",
                  2.0);
  });
}
