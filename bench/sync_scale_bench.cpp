// Sync at the scale where its records meet their readers' limits, each
// scenario run once through the real stack run over a folder drive:
// - a PC joining a stack of 170,000 note files of about 3.4 KB that the
//   other PC's head does not name: the runs until nothing is left to fetch
//   (at most 20), the note files fetched in all, and the largest peer record
//   saved (its reader takes 4,194,304 bytes);
// - a PC whose head names 160,000 note files that a fresh peer has not read:
//   the head's bytes (its readers take 16,777,216), whether the other PC's
//   reader takes it, and the entries it names.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "bench/bench_store.h"
#include "bench/own_files_seed.h"
#include "bench/sync_ids.h"
#include "core/store/query.h"
#include "core/sync/cycle/stack_run.h"
#include "core/sync/drive/testing/folder_drive.h"
#include "core/sync/files/head_file.h"
#include "core/sync/files/sync_paths.h"
#include "core/sync/note_file.h"
#include "core/sync/peers/peer.h"

namespace {

using namespace quillory;

using bench::die;
using bench::kStack;
using bench::note_id;
constexpr const char* kOtherPc = bench::kOther;

Timestamp written_at() { return bench::at(0); }

// A live note of the other PC with a body of about 3.4 KB.
std::string note_file(int i) {
  const Stamp s{written_at(), kOtherPc};
  NoteFile v;
  v.id = note_id(i);
  v.author = kOtherPc;
  v.vv = {{kOtherPc, written_at()}};
  v.created_at = written_at();
  v.body = {s, SyncBody{bench::note_html(i) + bench::note_html(i) + bench::note_html(i)}, {}};
  v.stack = {s, kStack, {}};
  v.pin = {s, PinState{}, {}};
  v.color = {s, std::nullopt, {}};
  v.tags = {s, {}, {}};
  v.lifecycle = {s, Lifecycle{}, {}};
  v.dates = {s, NoteDates{}, {}};
  v.kind = {s, std::nullopt, {}};
  v.show_more = {s, false, {}};
  return sync_note_file_write(v);
}

Store synced_store(const std::filesystem::path& db) {
  Store store = bench::open_store_with_stack(db, kStack);
  auto synced = store_write(store, [](Connection& c) {
    return core_result(execute(c, "UPDATE stacks SET sync = 'drive' WHERE id = ?1", {kStack}));
  });
  if (!synced) die("sync setting");
  return store;
}

std::size_t cursors_bytes(const Store& store) {
  auto n = store_read(store, [](Connection& c) {
    return core_result(query_row(c, "SELECT coalesce(length(cursors), 0) FROM sync_stack WHERE stack_id = ?1",
                                 {kStack}, rows::i64_0));
  });
  return n ? static_cast<std::size_t>(*n) : 0;
}

void BM_JoinLargeStack(benchmark::State& state) {
  constexpr int kNotes = 170'000;
  TempDir drive_dir;
  testing::FolderDrive drive(drive_dir.path());
  if (!drive.create_folder(*sync_path_notes_folder(kStack, kOtherPc))) die("folder");
  for (int i = 0; i < kNotes; ++i) {
    if (!drive.put(*sync_path_note_file(kStack, kOtherPc, note_id(i)), note_file(i))) die("note file");
  }
  HeadFile head;
  head.device = kOtherPc;
  head.seq = kNotes;
  head.floor = kNotes;  // no peer of its own has yet to read them
  if (!drive.put(*sync_path_head_file(kStack, kOtherPc), sync_head_file_write(head))) die("head");

  for (auto _ : state) {
    TempDir store_dir;
    Store store = synced_store(store_dir.path() / "quillory.db");
    int runs = 0;
    std::uint64_t fetched = 0;
    std::size_t largest = 0;
    bool finished = false;
    // QUILLORY_JOIN_RUNS lowers the cap, for a build whose join never finishes.
    const char* cap = std::getenv("QUILLORY_JOIN_RUNS");
    const int most = cap != nullptr ? std::atoi(cap) : 20;
    while (!finished && runs < most) {
      auto r = sync_stack_run(store, drive, kStack, StackSync::drive, time_now_ms(), std::nullopt);
      if (!r || !*r || (*r)->stop_reason) die("run");
      ++runs;
      fetched += (*r)->notes_fetched;
      largest = std::max(largest, cursors_bytes(store));
      finished = !(*r)->more_to_fetch;
      std::printf("join run %d: %llu note files fetched, peer record %zu bytes\n", runs,
                  static_cast<unsigned long long>((*r)->notes_fetched), cursors_bytes(store));
      std::fflush(stdout);
    }
    auto notes = store_read(store, [](Connection& c) {
      return core_result(query_row(c, "SELECT count(*) FROM notes WHERE stack_id = ?1", {kStack}, rows::i64_0));
    });
    if (!notes) die("count");
    std::printf("join: %d runs, %s, %llu note files fetched for %lld notes, largest peer record %zu bytes\n", runs,
                finished ? "finished" : "not finished", static_cast<unsigned long long>(fetched),
                static_cast<long long>(*notes), largest);
    state.counters["notes"] = static_cast<double>(*notes);
    state.counters["runs"] = runs;
    state.counters["finished"] = finished ? 1 : 0;
    state.counters["fetched"] = static_cast<double>(fetched);
    state.counters["largest_record"] = static_cast<double>(largest);
  }
}
BENCHMARK(BM_JoinLargeStack)->Iterations(1)->Unit(benchmark::kSecond);

void BM_HeadOfALargePush(benchmark::State& state) {
  constexpr int kNotes = 160'000;
  for (auto _ : state) {
    TempDir drive_dir, store_dir;
    testing::FolderDrive drive(drive_dir.path());
    Store store = synced_store(store_dir.path() / "quillory.db");
    const std::string device = store.device_id();
    const Timestamp now = time_now_ms();
    Peer peer;  // a fresh peer that has read nothing of this PC yet
    peer.seen = now;
    peer.reads_us = 0;
    peer.head = "tag";
    const std::string cursors = json_write_peer_map(PeerMap{{kOtherPc, peer}});
    auto made = store_write(store, [&](Connection& c) -> Status {
      QUILLORY_TRY(bench::seed_own_files(c, kStack, device, kNotes, 200));
      return exec(c,
                  "INSERT INTO sync_stack (stack_id, provider, remote_folder, head_seq, cursors, last_pull_at, "
                  "blobs_listed_at) VALUES (?1, 'drive', ?2, ?3, ?4, ?5, ?5)",
                  {kStack, std::string("stacks/") + kStack, kNotes / 200, cursors, now});
    });
    if (!made) die("setup");
    auto r = sync_stack_run(store, drive, kStack, StackSync::drive, now, std::nullopt);
    if (!r || !*r || (*r)->stop_reason) die("run");
    auto got = drive.get(*sync_path_head_file(kStack, device));
    if (!got) die("get");
    auto parsed = sync_head_file_parse(got->bytes);
    std::printf("head of a 160,000-note push: %zu bytes, %s by its readers, %zu entries, floor %llu\n",
                got->bytes.size(), parsed ? "taken" : "refused", parsed ? parsed->entries.size() : 0,
                static_cast<unsigned long long>(parsed ? parsed->floor : 0));
    state.counters["head_bytes"] = static_cast<double>(got->bytes.size());
    state.counters["taken"] = parsed ? 1 : 0;
  }
}
BENCHMARK(BM_HeadOfALargePush)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
