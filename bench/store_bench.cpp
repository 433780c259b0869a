// Store overhead against bare SQLite doing the same work, in the same run:
//   - an empty store_write round trip vs "BEGIN IMMEDIATE; COMMIT" on the
//     same connection (target: at most 1.2x);
//   - opening an existing up-to-date store vs sqlite3_open_v2 plus the same
//     pragmas (target: at most 1.5x).
// The ratios are printed after the table.
#include <benchmark/benchmark.h>

#include "bench/ratio_reporter.h"
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/store/store.h"
#include "core/store/store_open.h"
#include "core/store/test_store.h"

namespace {

using namespace quillory;

std::filesystem::path bench_db() {
  static TempDir dir;
  return dir.path() / "data" / "quillory.db";
}

// One store for the round-trip pair, opened once.
const Store& shared_store() {
  static std::optional<Store> store = [] {
    auto s = store_open(bench_db());
    if (!s) {
      std::fprintf(stderr, "store_open failed: %s\n", s.error().display().c_str());
      std::abort();
    }
    return std::optional<Store>(std::move(*s));
  }();
  return *store;
}

void BM_StoreWriteEmpty(benchmark::State& state) {
  const Store& store = shared_store();
  for (auto _ : state) {
    auto r = store_write(store, [](Connection&) -> Status { return {}; });
    if (!r) state.SkipWithError("store_write failed");
  }
}
BENCHMARK(BM_StoreWriteEmpty);

void BM_BareBeginCommit(benchmark::State& state) {
  const Store& store = shared_store();
  auto guard = store_lock_connection(store);
  if (!guard) {
    state.SkipWithError("lock failed");
    return;
  }
  sqlite3* db = (*guard)->handle();
  for (auto _ : state) {
    if (sqlite3_exec(db, "BEGIN IMMEDIATE; COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      state.SkipWithError("exec failed");
    }
  }
}
BENCHMARK(BM_BareBeginCommit);

void BM_StoreOpenExisting(benchmark::State& state) {
  (void)shared_store();  // the database exists at the latest version
  for (auto _ : state) {
    auto s = store_open(bench_db());
    if (!s) state.SkipWithError("store_open failed");
  }
}
BENCHMARK(BM_StoreOpenExisting);

void BM_BareOpenWithPragmas(benchmark::State& state) {
  (void)shared_store();
  const std::string path = bench_db().string();
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  for (auto _ : state) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK ||
        sqlite3_exec(db,
                     "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON; "
                     "PRAGMA busy_timeout = 5000; PRAGMA temp_store = MEMORY; PRAGMA secure_delete = ON; "
                     "PRAGMA recursive_triggers = OFF;",
                     nullptr, nullptr, nullptr) != SQLITE_OK) {
      state.SkipWithError("open failed");
    }
    sqlite3_close_v2(db);
  }
}
BENCHMARK(BM_BareOpenWithPragmas);

// Prints the table as usual and keeps each benchmark's time for the ratios.

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& reporter) {
    reporter.print_ratio("empty store_write vs BEGIN IMMEDIATE; COMMIT", "BM_StoreWriteEmpty", "BM_BareBeginCommit", 1.2);
    reporter.print_ratio("store_open (existing) vs open + pragmas", "BM_StoreOpenExisting", "BM_BareOpenWithPragmas",
                         1.5);
  });
}
