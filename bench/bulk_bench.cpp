// A bulk colour change against bare SQLite doing the same writes, in the same
// run: 10,000 notes of about 1 KB get a new paper colour in one transaction,
// through the store (the one-note colour operation per note: hybrid-clock
// stamp, colour, note stamp, change-log row, the note read back) vs the bare
// prepared statements those writes need (clock, colour, note stamp returning
// the stack, change-log row) in one transaction (target: at most 2x). The
// ratio is printed after the table.
#include <benchmark/benchmark.h>

#include "bench/bench_store.h"
#include "bench/ratio_reporter.h"
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/notes/bulk/note_bulk.h"
#include "core/notes/note_accessors.h"
#include "core/store/query.h"
#include "core/store/store.h"
#include "core/store/store_open.h"
#include "core/time/time.h"

namespace {

using namespace quillory;

constexpr const char* kStack = "01HBENCHSTACK0000000000000";
constexpr int kNotes = 10'000;
constexpr int kRounds = 3;
constexpr const char* kColours[] = {"teal", "pink"};

// One store with 10,000 tagged notes in one stack, shared by both sides.
struct BulkFixture {
  TempDir dir;
  std::optional<Store> store;
  std::vector<std::string> ids;

  BulkFixture() : store(quillory::bench::open_store_with_stack(dir.path() / "bulk" / "quillory.db", kStack)) {
    ids.reserve(kNotes);
    for (int i = 0; i < kNotes; ++i) {
      NewNote note;
      note.html = quillory::bench::note_html(i);
      note.hashtags = true;
      auto created = note_create_accessor(*store, kStack, note);
      if (!created) std::abort();
      ids.push_back(created->id);
    }
  }
};
BulkFixture& fixture() {
  static BulkFixture f;
  return f;
}

void BM_BulkColorStore(benchmark::State& state) {
  BulkFixture& f = fixture();
  int round = 0;
  for (auto _ : state) {
    NoteBulkAction action = NoteBulkColor{round++ % 2 == 0 ? PaperColor::teal : PaperColor::pink};
    auto done = store_note_bulk(*f.store, f.ids, action);
    if (!done || *done != static_cast<std::uint32_t>(kNotes)) state.SkipWithError("bulk colour failed");
  }
}
BENCHMARK(BM_BulkColorStore)->Iterations(kRounds)->Unit(benchmark::kMillisecond);

void BM_BulkColorBare(benchmark::State& state) {
  BulkFixture& f = fixture();
  auto guard = store_lock_connection(*f.store);
  if (!guard) {
    state.SkipWithError("lock failed");
    return;
  }
  sqlite3* db = guard->connection().handle();
  const std::string device = f.store->device_id();
  const char* sqls[] = {
      "UPDATE sync_clock SET hlc = ?1 WHERE id = 1",
      "UPDATE notes SET color = ?1 WHERE id = ?2",
      "UPDATE notes SET modified_at = ?1, touched_at = ?1 WHERE id = ?2 RETURNING stack_id",
      "INSERT INTO change_log (note_id, stack_id, op, fields, modified_at, device_id) "
      "VALUES (?1, ?2, 'upsert', 8, ?3, ?4)",
  };
  sqlite3_stmt* st[4] = {};
  for (int i = 0; i < 4; ++i) sqlite3_prepare_v2(db, sqls[i], -1, &st[i], nullptr);
  int round = 0;
  for (auto _ : state) {
    const char* colour = kColours[round++ % 2];
    bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    Timestamp last = time_now_ms();
    for (const std::string& id : f.ids) {
      if (!ok) break;
      last = std::max(time_now_ms(), last + std::chrono::milliseconds(1));
      const std::string at = time_format_stamp(last);
      sqlite3_bind_text(st[0], 1, at.c_str(), -1, SQLITE_STATIC);
      ok = sqlite3_step(st[0]) == SQLITE_DONE;
      sqlite3_reset(st[0]);
      sqlite3_bind_text(st[1], 1, colour, -1, SQLITE_STATIC);
      sqlite3_bind_text(st[1], 2, id.c_str(), -1, SQLITE_STATIC);
      ok = ok && sqlite3_step(st[1]) == SQLITE_DONE;
      sqlite3_reset(st[1]);
      sqlite3_bind_text(st[2], 1, at.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(st[2], 2, id.c_str(), -1, SQLITE_STATIC);
      ok = ok && sqlite3_step(st[2]) == SQLITE_ROW;
      const std::string stack = reinterpret_cast<const char*>(sqlite3_column_text(st[2], 0));
      sqlite3_reset(st[2]);
      sqlite3_bind_text(st[3], 1, id.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(st[3], 2, stack.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(st[3], 3, at.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(st[3], 4, device.c_str(), -1, SQLITE_STATIC);
      ok = ok && sqlite3_step(st[3]) == SQLITE_DONE;
      sqlite3_reset(st[3]);
    }
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      state.SkipWithError(sqlite3_errmsg(db));
      break;
    }
  }
  for (sqlite3_stmt* s : st) sqlite3_finalize(s);
}
BENCHMARK(BM_BulkColorBare)->Iterations(kRounds)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& reporter) {
    const std::string iterations = "/iterations:" + std::to_string(kRounds);
    reporter.print_ratio("bulk colour of 10,000 notes: store vs bare", "BM_BulkColorStore" + iterations,
                         "BM_BulkColorBare" + iterations, 2.0);
  });
}
