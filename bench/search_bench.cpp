// Full-text search and smart stack evaluation over 50,000 notes of about
// 1 KB plus 20 notes of 400 KB, each against the bare SQL it runs on the same
// connection: the FTS5 MATCH with the same BM25 weights, snippet and limit,
// and the smart stack's SELECT with its rows read but not converted.
#include <benchmark/benchmark.h>

#include "bench/bench_store.h"
#include "bench/corpora.h"
#include "bench/ratio_reporter.h"
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/search/search.h"
#include "core/search/search_query.h"
#include "core/smart_stacks/smart_stack_index.h"
#include "core/smart_stacks/smart_stack_store.h"
#include "core/opening/store_open_full.h"
#include "core/store/query.h"
#include "core/store/stream/stream_query.h"
#include "core/store/test_store.h"

namespace {

using namespace quillory;

constexpr const char* kStack = "01HZZZZZZZZZZZZZZZZZZZZZB1";
constexpr int kNotes = 50'000;
constexpr int kLargeNotes = 20;
constexpr std::size_t kNoteBytes = 1024;
constexpr std::size_t kLargeNoteBytes = 400 * 1024;

// `store` and `smart_id` stay empty until fixture() fills them: opening the store needs the path
// of `dir`, and the id exists only once the smart stack is saved.
struct Fixture {
  TempDir dir;
  std::optional<Store> store;
  std::vector<std::string> words;
  std::string smart_id;
};

[[noreturn]] void die(const char* what, const CoreError& e) {
  std::fprintf(stderr, "%s: %s\n", what, e.display().c_str());
  std::exit(1);
}

// Built on the first call and then shared. Each benchmark calls it ahead of its loop, so opening
// and filling the store is not timed. A failed step ends the process, since no figure would mean
// anything without the corpus.
Fixture& fixture() {
  static Fixture* f = [] {
    auto* fx = new Fixture;
    fx->words = quillory::bench::search_vocabulary();
    auto s = store_open_full(fx->dir.path() / "data" / "quillory.db");
    if (!s) die("open", s.error());
    fx->store.emplace(std::move(*s));
    if (auto filled = store_write(*fx->store, [&](Connection& c) {
          return quillory::bench::fill_search_corpus(c, kStack, fx->words, kNotes, kNoteBytes, kLargeNotes,
                                                     kLargeNoteBytes);
        }); !filled) {
      die("fill", filled.error());
    }
    // Just the name is set and the other fields keep their defaults; the smart stack benchmarks
    // count on this matching all 50,020 notes. No id is passed to the upsert, so it is read back
    // from the saved stack.
    SmartStackInput all;
    all.name = "Everything";
    auto saved = smart_stack_upsert(*fx->store, std::nullopt, all);
    if (!saved) die("smart stack", saved.error());
    fx->smart_id = saved->stack.id;
    return fx;
  }();
  return *f;
}

// A count of 1 gives v[17] alone; any other count gives three terms, the last being at most the
// first four characters of v[99]. The vocabulary therefore has to hold at least 100 words.
std::string query_text(int words) {
  const auto& v = fixture().words;
  if (words == 1) return v[17];
  return v[17] + " " + v[42] + " " + v[99].substr(0, 4);
}

void BM_StoreSearch(benchmark::State& state) {
  const Store& store = *fixture().store;
  const SearchQuery query{query_text(static_cast<int>(state.range(0))), 50};
  std::size_t hits = 0;
  for (auto _ : state) {
    auto r = store_search(store, query);
    // SkipWithError does not leave a range-based loop by itself, hence the break.
    if (!r) {
      state.SkipWithError(r.error().display().c_str());
      break;
    }
    hits = r->hits.size();
    benchmark::DoNotOptimize(r->hits.data());
  }
  state.counters["hits"] = static_cast<double>(hits);
}
// The arguments become part of the names, BM_StoreSearch/1 and BM_StoreSearch/3, which main uses
// to pair the runs.
BENCHMARK(BM_StoreSearch)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_BareFtsMatch(benchmark::State& state) {
  const Store& store = *fixture().store;
  // Made once before the loop, so building the MATCH expression stays out of the bare time.
  const std::string match = *search_match_expression(query_text(static_cast<int>(state.range(0))));
  // The weights follow column order: the column the snippet is cut from, index 2, counts 1.0 and
  // the one before it 4.0. FTS5 gives better matches lower bm25 values, so the plain ascending
  // ORDER BY puts the best 50 first.
  const char* sql =
      "SELECT note_id, snippet(notes_fts, 2, '<mark>', '</mark>', '\u2026', 12), bm25(notes_fts, 0.0, 4.0, 1.0, "
      "2.0) AS r FROM notes_fts WHERE notes_fts MATCH ?1 ORDER BY r LIMIT 50";
  int hits = 0;
  for (auto _ : state) {
    auto n = store_read(store, [&](Connection& c) -> Result<int> {
      sqlite3_stmt* st = nullptr;
      // Prepared and finalized in each iteration, so compiling the SQL is part of the bare time.
      // On failure SQLite leaves `st` null and there is nothing to finalize.
      if (sqlite3_prepare_v3(c.handle(), sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
        return fail(CoreError::internal());
      }
      // SQLITE_STATIC makes no copy of the text; `match` outlives the statement.
      sqlite3_bind_text(st, 1, match.c_str(), -1, SQLITE_STATIC);
      int rows = 0;
      while (sqlite3_step(st) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_text(st, 0));
        benchmark::DoNotOptimize(sqlite3_column_text(st, 1));
        benchmark::DoNotOptimize(sqlite3_column_double(st, 2));
        ++rows;
      }
      sqlite3_finalize(st);
      return rows;
    });
    if (!n) {
      state.SkipWithError("match failed");
      break;
    }
    hits = *n;
  }
  state.counters["hits"] = hits;
}
BENCHMARK(BM_BareFtsMatch)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_SmartStackIndex(benchmark::State& state) {
  const Fixture& fx = fixture();
  // Taken once, so each iteration evaluates the smart stack at the same moment.
  const DateTime now = time_now_local();
  for (auto _ : state) {
    auto r = smart_stack_index_query(*fx.store, fx.smart_id, now);
    // A wrong row count fails the run as well: a quick answer with rows missing would spoil the
    // ratio.
    if (!r || r->rows.size() != static_cast<std::size_t>(kNotes + kLargeNotes)) {
      state.SkipWithError("smart stack failed");
      break;
    }
    benchmark::DoNotOptimize(r->rows.data());
  }
  state.SetItemsProcessed(state.iterations() * (kNotes + kLargeNotes));
}
BENCHMARK(BM_SmartStackIndex)->Unit(benchmark::kMillisecond);

void BM_BareSmartStackSelect(benchmark::State& state) {
  const Store& store = *fixture().store;
  // Each date test passes when its parameter is NULL. No values are handed to bare_listing_rows,
  // so the range is open at both ends and the check below expects all 50,020 rows.
  std::string sql =
      "SELECT n.id,n.created_at,n.pinned,n.kind,n.color FROM notes n JOIN stacks s ON s.id=n.stack_id WHERE "
      "s.archived_at IS NULL AND ";
  sql += stream_filter_sql(StreamFilter::all);
  sql += " AND ";
  sql += stream_tag_sql("?3");
  sql += " AND (?1 IS NULL OR n.created_at >= ?1) AND (?2 IS NULL OR n.created_at < ?2) ORDER BY ";
  sql += stream_order_sql(StreamFilter::all, StreamSort::newest);
  for (auto _ : state) {
    auto n = store_read(store, [&](Connection& c) { return quillory::bench::bare_listing_rows(c, sql); });
    if (!n || *n != kNotes + kLargeNotes) {
      state.SkipWithError("select failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * (kNotes + kLargeNotes));
}
BENCHMARK(BM_BareSmartStackSelect)->Unit(benchmark::kMillisecond);

}  // namespace

// The names have to match the registered ones, argument suffix included; the last number is the
// highest ratio aimed for.
int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& reporter) {
    reporter.print_ratio("one-word search vs bare FTS5 MATCH", "BM_StoreSearch/1", "BM_BareFtsMatch/1", 1.5);
    reporter.print_ratio("three-word search vs bare FTS5 MATCH", "BM_StoreSearch/3", "BM_BareFtsMatch/3", 1.5);
    reporter.print_ratio("smart stack over 50,000 notes vs its bare SELECT", "BM_SmartStackIndex", "BM_BareSmartStackSelect", 1.5);
  });
}
