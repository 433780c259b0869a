// The stream of a stack holding 50,000 live notes (newest first, all notes),
// against the bare indexed SELECT it runs, stepped on the same connection
// with the columns read but not converted (?2, the tag, stays NULL).
#include <benchmark/benchmark.h>

#include "bench/bench_store.h"
#include "bench/corpora.h"
#include "bench/ratio_reporter.h"
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/opening/store_open_full.h"
#include "core/store/query.h"
#include "core/store/stream/stream_query.h"
#include "core/store/test_store.h"

namespace {

using namespace quillory;

constexpr const char* kStack = "01HZZZZZZZZZZZZZZZZZZZZZB1";
constexpr int kNotes = 50'000;

// Opened and filled on the first call, which both benchmarks make before their loops, so the
// 50,000 inserts are not timed.
const Store& bench_store() {
  static const auto* f = quillory::bench::open_filled_store(
      [](Connection& c) { return quillory::bench::fill_stream_stack(c, kStack, kNotes); });
  return *f->store;
}

// Shared by both benchmarks: the bare one builds its SQL from this filter and sort, so a change
// here moves both sides together.
const StreamQuery kQuery{kStack, StreamFilter::all, StreamSort::newest, std::nullopt};

void BM_StreamIndexQuery(benchmark::State& state) {
  const Store& store = bench_store();
  for (auto _ : state) {
    auto r = stream_index_query(store, kQuery);
    // The error test comes first, as `r` holds no rows to count on failure. Fewer or more than
    // 50,000 rows also stops the run.
    if (!r || r->rows.size() != static_cast<std::size_t>(kNotes)) {
      state.SkipWithError("stream failed");
      break;
    }
    benchmark::DoNotOptimize(r->rows.data());
  }
  state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_StreamIndexQuery)->Unit(benchmark::kMillisecond);

void BM_BareIndexedSelect(benchmark::State& state) {
  const Store& store = bench_store();
  // The SQL text is built once, outside the timing; the loop pays for running it.
  const std::string sql = stream_statement_sql(kQuery.filter, kQuery.sort);
  for (auto _ : state) {
    // Returns the number of rows read, which has to equal kNotes just as in the benchmark above.
    auto n = store_read(store, [&](Connection& c) { return quillory::bench::bare_listing_rows(c, sql, kStack); });
    if (!n || *n != kNotes) {
      state.SkipWithError("select failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_BareIndexedSelect)->Unit(benchmark::kMillisecond);

}  // namespace

// Both benchmarks are registered without arguments, so their plain function names are the keys for
// the ratio.
int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& reporter) {
    reporter.print_ratio("stream of a 50,000-note stack vs the bare SELECT", "BM_StreamIndexQuery", "BM_BareIndexedSelect", 1.5);
  });
}
