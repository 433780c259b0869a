// The scrub of a Vault lock over stores of 2,000 and 10,000 notes of about
// 1 KB, after 20 ordinary edits since the last one (so the full-text indexes
// have segments to merge and the log pages to carry): as a lock runs it when
// nothing is pending (full-text optimize and the log checkpoint), and with a
// rewrite of every page pending (a seal whose own scrub did not finish, and
// what every lock cost while it always rewrote), each against the bare SQLite
// optimize and checkpoint after the same edits.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_store.h"
#include "bench/ratio_reporter.h"
#include "core/notes/note_accessors.h"

namespace {

using namespace quillory;

constexpr const char* kStack = "01HZZZZZZZZZZZZZZZZZZZZZB1";

void must(const Status& s, const char* what) {
  if (s) return;
  std::fprintf(stderr, "%s: %s\n", what, s.error().display().c_str());
  std::exit(1);
}

struct NotesStore {
  TempDir dir;
  std::optional<Store> store;
  std::vector<std::string> ids;
  std::size_t edits = 0;

  explicit NotesStore(int notes) {
    store.emplace(bench::open_store_with_stack(dir.path() / "quillory.db", kStack));
    for (int i = 0; i < notes; ++i) {
      NewNote n;
      n.html = bench::note_html(i);
      auto made = note_create_accessor(*store, kStack, n);
      must(made ? Status{} : fail(std::move(made.error())), "note");
      ids.push_back(made->id);
    }
    must(store_optimize_and_checkpoint(*store), "first scrub");
  }

  // What a session between two locks leaves: a few notes edited.
  void edit_some() {
    for (int i = 0; i < 20; ++i, ++edits) {
      NotePatch patch;
      patch.html = bench::note_html(static_cast<int>(edits) + 100'000);
      auto edited = note_update_accessor(*store, ids[edits % ids.size()], patch);
      must(edited ? Status{} : fail(std::move(edited.error())), "edit");
    }
  }
};

NotesStore& notes_store(int notes) {
  static std::map<int, std::unique_ptr<NotesStore>> stores;
  auto& s = stores[notes];
  if (!s) s = std::make_unique<NotesStore>(notes);
  return *s;
}

void BM_LockScrubNothingPending(benchmark::State& state) {
  NotesStore& s = notes_store(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    s.edit_some();
    state.ResumeTiming();
    must(store_optimize_and_checkpoint(*s.store, PageRewrite::when_pending), "scrub");
  }
}
BENCHMARK(BM_LockScrubNothingPending)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LockScrubRewritePending(benchmark::State& state) {
  NotesStore& s = notes_store(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    s.edit_some();
    must(store_write(*s.store, [](Connection& c) { return store_mark_rewrite_pending(c); }), "mark");
    state.ResumeTiming();
    must(store_optimize_and_checkpoint(*s.store, PageRewrite::when_pending), "scrub");
  }
}
BENCHMARK(BM_LockScrubRewritePending)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The floor of a lock's scrub: the two optimizes and the truncating
// checkpoint as SQLite statements, on the store's own connection.
void BM_BareOptimizeCheckpoint(benchmark::State& state) {
  NotesStore& s = notes_store(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    s.edit_some();
    state.ResumeTiming();
    must(store_read(*s.store, [](Connection& c) {
           return core_result(c.execute_batch("INSERT INTO notes_fts(notes_fts) VALUES('optimize'); "
                                              "INSERT INTO claude_fts(claude_fts) VALUES('optimize'); "
                                              "PRAGMA wal_checkpoint(TRUNCATE);"));
         }),
         "bare");
  }
}
BENCHMARK(BM_BareOptimizeCheckpoint)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& r) {
    r.print_ratio("lock scrub, nothing pending (2,000 notes) vs bare", "BM_LockScrubNothingPending/2000",
                  "BM_BareOptimizeCheckpoint/2000", 1.2);
    r.print_ratio("lock scrub, nothing pending (10,000 notes) vs bare", "BM_LockScrubNothingPending/10000",
                  "BM_BareOptimizeCheckpoint/10000", 1.2);
  });
}
