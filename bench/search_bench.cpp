// Full-text search and smart stack evaluation over 50,000 notes of about
// 1 KB plus 20 notes of 400 KB, each against the bare SQL it runs on the same
// connection: the FTS5 MATCH with the same BM25 weights, snippet and limit,
// and the smart stack's SELECT with its rows read but not converted.
#include <benchmark/benchmark.h>

#include "bench/bench_store.h"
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
#include "core/store/opening/store_open_full.h"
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
constexpr int kVocabulary = 2000;

// A fixed vocabulary of made-up words (three to four syllables) and a fixed
// pseudo-random stream, so every run searches the same text.
std::vector<std::string> vocabulary() {
  static const char* syllables[] = {"ka", "lo", "mi", "ne", "ru", "ta", "vi", "so", "pe", "du",
                                    "ga", "fo", "li", "ze", "bu", "ho", "ri", "mo", "sa", "te"};
  std::vector<std::string> words;
  for (int i = 0; static_cast<int>(words.size()) < kVocabulary; ++i) {
    std::string w = std::string(syllables[i % 20]) + syllables[(i / 20) % 20] + syllables[(i / 400) % 20];
    if (i >= 8000) w += "x";
    words.push_back(w);
  }
  return words;
}

struct Random {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  std::uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state >> 33);
  }
};

std::string text_of(std::size_t bytes, const std::vector<std::string>& words, Random& rng) {
  std::string out;
  out.reserve(bytes + 16);
  while (out.size() < bytes) {
    if (!out.empty()) out += (rng.next() % 12 == 0) ? ". " : " ";
    out += words[rng.next() % words.size()];
  }
  return out;
}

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

Status fill(Connection& c, const std::vector<std::string>& words) {
  auto sql_error = [](const SqliteError& e) { return fail(core_error_from_sqlite(e)); };
  if (auto s = execute(c,
                       "INSERT INTO stacks (id, name, sort, created_at, modified_at) VALUES (?1, 'Bench', 1, "
                       "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
                       {kStack});
      !s) {
    return sql_error(s.error());
  }
  Random rng;
  for (int i = 0; i < kNotes + kLargeNotes; ++i) {
    char id[32];
    std::snprintf(id, sizeof id, "01J%023d", i);
    char at[32];
    std::snprintf(at, sizeof at, "2025-%02d-%02dT%02d:%02d:00.000Z", 1 + (i / 4000) % 12, 1 + (i / 150) % 28,
                  (i / 60) % 24, i % 60);
    auto n = execute(c,
                     "INSERT INTO notes (id, stack_id, kind, pinned, sort, created_at, modified_at, touched_at) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?6)",
                     {id, kStack, i % 5 == 0 ? "todo" : "note", i % 2500 == 0, i, at});
    if (!n) return sql_error(n.error());
    const std::string plain = text_of(i < kNotes ? kNoteBytes : kLargeNoteBytes, words, rng);
    auto b = execute(c,
                     "INSERT INTO bodies (note_id, html, plain_text, word_count, body_hash) VALUES (?1, '<p></p>', "
                     "?2, 0, 'h')",
                     {id, plain});
    if (!b) return sql_error(b.error());
  }
  return {};
}

Fixture& fixture() {
  static Fixture* f = [] {
    auto* fx = new Fixture;
    fx->words = vocabulary();
    auto s = store_open_full(fx->dir.path() / "data" / "quillory.db");
    if (!s) die("open", s.error());
    fx->store.emplace(std::move(*s));
    if (auto filled = store_write(*fx->store, [&](Connection& c) { return fill(c, fx->words); }); !filled) {
      die("fill", filled.error());
    }
    SmartStackInput all;
    all.name = "Everything";
    auto saved = smart_stack_upsert(*fx->store, std::nullopt, all);
    if (!saved) die("smart stack", saved.error());
    fx->smart_id = saved->stack.id;
    return fx;
  }();
  return *f;
}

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
    if (!r) {
      state.SkipWithError(r.error().display().c_str());
      break;
    }
    hits = r->hits.size();
    benchmark::DoNotOptimize(r->hits.data());
  }
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_StoreSearch)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_BareFtsMatch(benchmark::State& state) {
  const Store& store = *fixture().store;
  const std::string match = *search_match_expression(query_text(static_cast<int>(state.range(0))));
  const char* sql =
      "SELECT note_id, snippet(notes_fts, 2, '<mark>', '</mark>', '\u2026', 12), bm25(notes_fts, 0.0, 4.0, 1.0, "
      "2.0) AS r FROM notes_fts WHERE notes_fts MATCH ?1 ORDER BY r LIMIT 50";
  int hits = 0;
  for (auto _ : state) {
    auto n = store_read(store, [&](Connection& c) -> Result<int> {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v3(c.handle(), sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
        return fail(CoreError::internal());
      }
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
  const DateTime now = time_now_local();
  for (auto _ : state) {
    auto r = smart_stack_index_query(*fx.store, fx.smart_id, now);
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

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& reporter) {
    reporter.print_ratio("one-word search vs bare FTS5 MATCH", "BM_StoreSearch/1", "BM_BareFtsMatch/1", 1.5);
    reporter.print_ratio("three-word search vs bare FTS5 MATCH", "BM_StoreSearch/3", "BM_BareFtsMatch/3", 1.5);
    reporter.print_ratio("smart stack over 50,000 notes vs its bare SELECT", "BM_SmartStackIndex", "BM_BareSmartStackSelect", 1.5);
  });
}
