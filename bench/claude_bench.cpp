// Claude's reading tools and the background preparation of Claude-visible
// texts over 50,000 visible notes of about 1 KB, each against the bare work
// it stands on: the same FTS5 statement with the same filters, order and
// limit; the same per-note SELECTs for 20 notes; and rendering the same
// bodies in a loop.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/corpora.h"
#include "bench/ratio_reporter.h"
#include "core/claude/claude_text.h"
#include "core/claude/prepare/claude_text_prepare.h"
#include "core/claude/tools/claude_reading.h"
#include "core/search/search_query.h"
#include "core/store/query.h"
#include "core/store/store_open.h"
#include "core/store/test_store.h"

namespace {

using namespace quillory;

constexpr const char* kStack = "01HZZZZZZZZZZZZZZZZZZZZZB1";
constexpr int kNotes = 50'000;
constexpr std::size_t kNoteBytes = 1024;

// The visibility, readiness and filter text of the search, as the tool runs it.
constexpr const char* kBareSearch =
    "SELECT n.id, s.name, n.kind, substr(b.claude_text, 1, 1000), snippet(claude_fts, 1, '', '', '\u2026', 12), "
    "n.created_at, n.modified_at, n.archived_at IS NOT NULL FROM claude_fts JOIN notes n ON n.id = "
    "claude_fts.note_id JOIN stacks s ON s.id = n.stack_id JOIN bodies b ON b.note_id = n.id WHERE claude_fts "
    "MATCH ?10 AND b.claude_text IS NOT NULL AND b.claude_mask = ?1 AND s.claude = 1 AND s.archived_at IS NULL "
    "AND n.deleted_at IS NULL AND NOT EXISTS (SELECT 1 FROM vault_entries v WHERE v.note_id = n.id) AND (?2 OR "
    "n.archived_at IS NULL) AND (?3 IS NULL OR n.stack_id IN (SELECT value FROM json_each(?3))) AND (?4 IS NULL "
    "OR n.kind = ?4) AND (?6 IS NULL OR (CASE WHEN ?5 THEN n.modified_at ELSE n.created_at END) >= ?6) AND (?7 IS "
    "NULL OR (CASE WHEN ?5 THEN n.modified_at ELSE n.created_at END) < ?7) AND NOT EXISTS (SELECT 1 FROM "
    "json_each(?8) AS wanted WHERE NOT EXISTS (SELECT 1 FROM json_each(wanted.value) AS tag JOIN note_tags nt ON "
    "nt.tag_id = tag.value WHERE nt.note_id = n.id)) ORDER BY (CASE WHEN ?5 THEN n.modified_at ELSE n.created_at "
    "END) DESC, n.id DESC LIMIT ?9";
constexpr const char* kBareGet =
    "SELECT n.id, s.name, n.kind, n.created_at, n.modified_at, n.archived_at IS NOT NULL, n.origin IS 'claude', "
    "CASE WHEN b.claude_text IS NOT NULL AND b.claude_mask = ?1 THEN b.claude_text END, CASE WHEN b.claude_text IS "
    "NOT NULL AND b.claude_mask = ?1 THEN NULL ELSE b.html END, CASE WHEN b.claude_text IS NOT NULL AND "
    "b.claude_mask = ?1 THEN NULL ELSE b.plain_text END FROM notes n JOIN stacks s ON s.id = n.stack_id JOIN bodies "
    "b ON b.note_id = n.id WHERE n.id = ?2 AND s.claude = 1 AND s.archived_at IS NULL AND n.deleted_at IS NULL AND "
    "NOT EXISTS (SELECT 1 FROM vault_entries v WHERE v.note_id = n.id)";

struct Fixture {
  TempDir dir;
  std::optional<Store> store;
  std::vector<std::string> words;
  std::vector<std::string> ids;    // 20 notes to read
  std::vector<std::string> htmls;  // every body, for the rendering loop
};

[[noreturn]] void die(const char* what, const CoreError& e) {
  std::fprintf(stderr, "%s: %s\n", what, e.display().c_str());
  std::exit(1);
}

// Made on first use; dropped at the end of main, which removes its folder
// (the corpus takes most of a gigabyte).
std::unique_ptr<Fixture>& fixture_slot() {
  static std::unique_ptr<Fixture> slot;
  return slot;
}

Fixture& fixture() {
  static Fixture* f = [] {
    fixture_slot() = std::make_unique<Fixture>();
    Fixture* fx = fixture_slot().get();
    fx->words = quillory::bench::search_vocabulary();
    auto s = store_open(fx->dir.path() / "data" / "quillory.db");
    if (!s) die("open", s.error());
    fx->store.emplace(std::move(*s));
    auto filled = store_write(*fx->store, [&](Connection& c) -> Status {
      QUILLORY_TRY(quillory::bench::fill_search_corpus(c, kStack, fx->words, kNotes, kNoteBytes, 0, 0));
      QUILLORY_TRY(execute(c, "UPDATE stacks SET claude = 1", {}));
      QUILLORY_TRY(execute(c, "UPDATE bodies SET html = '<p>' || plain_text || '</p>'", {}));
      return {};
    });
    if (!filled) die("fill", filled.error());
    for (;;) {
      auto n = claude_text_prepare_batch(*fx->store);
      if (!n) die("prepare", n.error());
      if (*n == 0) break;
    }
    auto read = store_read(*fx->store, [](Connection& c) {
      return core_result(query_rows(c, "SELECT html FROM bodies ORDER BY note_id", {}, rows::text0));
    });
    if (!read) die("read", read.error());
    fx->htmls = std::move(*read);
    for (int i = 0; i < 20; ++i) {
      char id[32];
      std::snprintf(id, sizeof id, "01J%023d", i * 2011);
      fx->ids.emplace_back(id);
    }
    return fx;
  }();
  return *f;
}

std::string two_words() { return fixture().words[17] + " " + fixture().words[42]; }

void BM_ClaudeSearch(benchmark::State& state) {
  NoteSearch search;
  search.text = two_words();
  std::size_t hits = 0;
  for (auto _ : state) {
    auto r = claude_search_notes(*fixture().store, search);
    if (!r) {
      state.SkipWithError(r.error().display().c_str());
      break;
    }
    hits = r->hits.size();
    benchmark::DoNotOptimize(r->hits.data());
  }
  state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_ClaudeSearch)->Unit(benchmark::kMillisecond);

void BM_BareClaudeFts(benchmark::State& state) {
  const std::string match = *search_match_expression(two_words());
  int hits = 0;
  for (auto _ : state) {
    auto n = store_read(*fixture().store, [&](Connection& c) -> Result<int> {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v3(c.handle(), kBareSearch, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
        return fail(CoreError::internal());
      }
      sqlite3_bind_int64(st, 1, kClaudeMaskVersion);
      sqlite3_bind_int(st, 2, 0);
      sqlite3_bind_null(st, 3);
      sqlite3_bind_null(st, 4);
      sqlite3_bind_int(st, 5, 0);
      sqlite3_bind_null(st, 6);
      sqlite3_bind_null(st, 7);
      sqlite3_bind_text(st, 8, "[]", -1, SQLITE_STATIC);
      sqlite3_bind_int(st, 9, 50);
      sqlite3_bind_text(st, 10, match.c_str(), -1, SQLITE_STATIC);
      int rows = 0;
      while (sqlite3_step(st) == SQLITE_ROW) {
        for (int col = 0; col < 8; ++col) benchmark::DoNotOptimize(sqlite3_column_text(st, col));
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
BENCHMARK(BM_BareClaudeFts)->Unit(benchmark::kMillisecond);

void BM_ClaudeGetNotes(benchmark::State& state) {
  for (auto _ : state) {
    auto r = claude_get_notes(*fixture().store, fixture().ids);
    if (!r || r->notes.size() != 20) {
      state.SkipWithError("get_notes failed");
      break;
    }
    benchmark::DoNotOptimize(r->notes.data());
  }
}
BENCHMARK(BM_ClaudeGetNotes)->Unit(benchmark::kMicrosecond);

void BM_BareGetSelects(benchmark::State& state) {
  for (auto _ : state) {
    auto n = store_read(*fixture().store, [&](Connection& c) -> Result<int> {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v3(c.handle(), kBareGet, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
        return fail(CoreError::internal());
      }
      int rows = 0;
      for (const auto& id : fixture().ids) {
        sqlite3_bind_int64(st, 1, kClaudeMaskVersion);
        sqlite3_bind_text(st, 2, id.c_str(), -1, SQLITE_STATIC);
        while (sqlite3_step(st) == SQLITE_ROW) {
          for (int col = 0; col < 10; ++col) benchmark::DoNotOptimize(sqlite3_column_text(st, col));
          ++rows;
        }
        sqlite3_reset(st);
      }
      sqlite3_finalize(st);
      return rows;
    });
    if (!n || *n != 20) {
      state.SkipWithError("selects failed");
      break;
    }
  }
}
BENCHMARK(BM_BareGetSelects)->Unit(benchmark::kMicrosecond);

void BM_PrepareBatches(benchmark::State& state) {
  const Store& store = *fixture().store;
  for (auto _ : state) {
    state.PauseTiming();
    if (!store_write(store, [](Connection& c) { return exec(c, "UPDATE bodies SET claude_mask = 6", {}); })) {
      state.SkipWithError("stale failed");
      break;
    }
    state.ResumeTiming();
    std::uint32_t total = 0;
    for (;;) {
      auto n = claude_text_prepare_batch(store);
      if (!n) {
        state.SkipWithError(n.error().display().c_str());
        return;
      }
      if (*n == 0) break;
      total += *n;
    }
    if (total != kNotes) {
      state.SkipWithError("not every body was prepared");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_PrepareBatches)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ComputeLoop(benchmark::State& state) {
  const auto& htmls = fixture().htmls;
  for (auto _ : state) {
    for (const auto& html : htmls) benchmark::DoNotOptimize(body_claude_text(html).text.data());
  }
  state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_ComputeLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  const int status = quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& reporter) {
    reporter.print_ratio("claude_search_notes (two words) vs bare FTS5", "BM_ClaudeSearch", "BM_BareClaudeFts", 1.5);
    reporter.print_ratio("claude_get_notes of 20 vs bare SELECTs", "BM_ClaudeGetNotes", "BM_BareGetSelects", 1.5);
    reporter.print_ratio("preparing 50,000 stale bodies vs compute loop", "BM_PrepareBatches/iterations:1",
                         "BM_ComputeLoop/iterations:1", 1.3);
  });
  fixture_slot().reset();
  return status;
}
