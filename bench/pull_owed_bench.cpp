// The pull's figures for many notes owed or settled at once, each given per
// note at 1,000 and at 10,000; the goal is the same cost per note at both:
//   - a PC that owes many notes: its peer record here holds N retried and N
//     pending notes (as after a first pull of a large stack that the byte
//     budget cut short), none of them on the drive, and one pull reads its
//     head and asks the drive for every one of them;
//   - N tombstones from another PC sorted out against an answer of the user
//     that names 2N other notes;
//   - N notes that arrived sealed and N left for a later pull, recorded.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>

#include "bench/bench_store.h"
#include "bench/ratio_reporter.h"
#include "bench/sync_ids.h"
#include "core/sync/cycle/pass_context.h"
#include "core/sync/cycle/pull_apply.h"
#include "core/sync/cycle/pull_prepare.h"
#include "core/sync/cycle/stack_pull.h"
#include "core/sync/drive/testing/folder_drive.h"
#include "core/sync/files/head_file.h"
#include "core/sync/files/sync_paths.h"

namespace {

using namespace quillory;

using bench::at;
using bench::die;
using bench::kOther;
using bench::kStack;
using bench::note_id;

void BM_PullOwed(benchmark::State& state) {
  const int owed = static_cast<int>(state.range(0));
  TempDir dir;
  TempDir drive_root;
  Store store = bench::open_store_with_stack(dir.path() / "quillory.db", kStack);
  testing::FolderDrive drive(drive_root.path());
  HeadFile head;
  head.device = kOther;
  const std::string head_path = *sync_path_head_file(kStack, kOther);
  if (!drive.create_folder(head_path.substr(0, head_path.rfind('/'))) ||
      !drive.put(head_path, sync_head_file_write(head))) {
    die("the other PC's head");
  }
  Peer peer;
  for (int i = 0; i < owed; ++i) peer.retry.push_back(note_id(1'000'000 + i));
  for (int i = 0; i < owed; ++i) peer.pending.push_back(note_id(2'000'000 + i));

  for (auto _ : state) {
    SyncStackState sync;
    sync.remote_folder = std::string("stacks/") + kStack;
    sync.cursors[kOther] = peer;
    SyncPassContext ctx{.state = std::move(sync), .report = {}, .now = at(3600), .store = store, .drive = drive,
                        .stack_id = kStack, .device_id = store.device_id(), .recovery = RecoveryMode::none,
                        .pictures_listed = false, .recovery_set = {}, .recovery_listing = {},
                        .pull_incomplete = false, .fetch = {}};
    const auto started = std::chrono::steady_clock::now();
    auto pulled = sync_stack_pull(ctx, std::nullopt);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    if (!pulled || pulled->stopped) die("pull");
    state.SetIterationTime(took.count() / (2.0 * owed));
  }
}
BENCHMARK(BM_PullOwed)->Arg(1'000)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);

void BM_RemovalCandidates(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  DevicePull pull;
  pull.device = kOther;
  DeletionAnswer answer;
  for (int i = 0; i < n; ++i) {
    NoteFile file;
    file.id = note_id(i);
    file.lifecycle.value.tombstone = true;
    pull.notes.push_back(std::move(file));
    answer.keep.push_back(note_id(1'000'000 + i));
    answer.release.push_back(note_id(2'000'000 + i));
  }
  const std::vector<DevicePull> pulls{std::move(pull)};
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    const auto candidates = sync_pull_removal_candidates(pulls, answer);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    if (candidates.size() != static_cast<std::size_t>(n)) die("candidates");
    state.SetIterationTime(took.count() / n);
  }
}
BENCHMARK(BM_RemovalCandidates)->Arg(1'000)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);

void BM_PullRecord(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  NoteBatchApplied batch;
  for (int i = 0; i < n; ++i) {
    batch.sealed.push_back(note_id(1'000'000 + i));
    batch.records.push_back(PullRecord{note_id(2'000'000 + i), ApplyOutcome{apply_outcome::LocalKept{}}});
  }
  for (auto _ : state) {
    PullApplied applied;
    SyncRunReport report;
    const auto started = std::chrono::steady_clock::now();
    sync_pull_record(applied, report, batch);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    if (report.sealed_arrivals.size() != static_cast<std::size_t>(n)) die("record");
    state.SetIterationTime(took.count() / (2.0 * n));
  }
}
BENCHMARK(BM_PullRecord)->Arg(1'000)->Arg(10'000)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& r) {
    r.print_ratio("pull owing notes: per note at 10,000 vs at 1,000", "BM_PullOwed/10000/iterations:1/manual_time",
                  "BM_PullOwed/1000/iterations:1/manual_time", 1.3);
    r.print_ratio("tombstones against an answer: per note at 10,000 vs at 1,000", "BM_RemovalCandidates/10000/iterations:1/manual_time",
                  "BM_RemovalCandidates/1000/iterations:1/manual_time", 1.3);
    r.print_ratio("settled notes recorded: per note at 10,000 vs at 1,000", "BM_PullRecord/10000/iterations:1/manual_time",
                  "BM_PullRecord/1000/iterations:1/manual_time", 1.3);
  });
}
