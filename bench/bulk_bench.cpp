// Bulk actions in one store, two measures.
//
// The colour change against bare SQLite doing the same writes, in the same
// run: 10,000 notes of about 1 KB get a new paper colour in one transaction,
// through the store (the one-note colour operation per note: hybrid-clock
// stamp, colour, note stamp, change-log row, the note read back) vs the bare
// prepared statements those writes need (clock, colour, note stamp returning
// the stack, change-log row) in one transaction (target: at most 2x).
//
// Every bulk action (pin, colour, add tags, move, archive, unarchive, trash,
// restore, delete for good, merge) over 1,000 and over 10,000 of the notes:
// the time per note at 10,000 against that at 1,000 (target: at most 1.3x),
// so no action costs more per note the more notes it is given. The state an
// action changes is put back outside the timed part. The ratios are printed
// after the table.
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
#include <span>
#include <string>
#include <vector>

#include "core/notes/bulk/note_bulk.h"
#include "core/notes/bulk/note_merge.h"
#include "core/notes/note_create.h"
#include "core/notes/note_accessors.h"
#include "core/store/query.h"
#include "core/store/store.h"
#include "core/store/store_open.h"
#include "core/store/stream/note_removal.h"
#include "core/time/time.h"

namespace {

using namespace quillory;

constexpr const char* kStack = "01HBENCHSTACK0000000000000";
constexpr const char* kOtherStack = "01HBENCHSTACKOTHER00000000";
constexpr const char* kMergeStack = "01HBENCHSTACKMERGE00000000";
constexpr int kSmall = 1'000;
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
    for (const char* stack : {kOtherStack, kMergeStack}) quillory::bench::add_stack(*store, stack);
    // Short notes, so that 10,000 of them merge into one body under the limit.
    merge_ids = insert_notes(kMergeStack, kNotes, [](int i) { return "<p>Short note " + std::to_string(i) + "</p>"; });
  }

  // `count` notes made in one transaction, their ids in order.
  template <class Html>
  std::vector<std::string> insert_notes(const char* stack, int count, Html html) {
    auto made = store_write(*store, [&](Connection& c) -> Result<std::vector<std::string>> {
      std::vector<std::string> out;
      for (int i = 0; i < count; ++i) {
        NewNote note;
        note.html = html(i);
        QUILLORY_TRY_ASSIGN(auto created, store_note_insert(c, store->device_id(), stack, note,
                                                            tag_resolver_ensure_by_name()));
        out.push_back(std::move(created.id));
      }
      return out;
    });
    if (!made) std::abort();
    return std::move(*made);
  }

  std::vector<std::string> merge_ids;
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

// ---- every bulk action at 1,000 and at 10,000 notes ----

void must(bool ok, benchmark::State& state, const char* what) {
  if (!ok) state.SkipWithError(what);
}

std::span<const std::string> first(const std::vector<std::string>& ids, benchmark::State& state) {
  return std::span<const std::string>(ids).first(static_cast<std::size_t>(state.range(0)));
}

// Runs `act` on the first range(0) notes, timed, then `undo` untimed.
template <class Act, class Undo>
void timed_with_undo(benchmark::State& state, Act act, Undo undo) {
  BulkFixture& f = fixture();
  const auto ids = first(f.ids, state);
  for (auto _ : state) {
    must(act(*f.store, ids), state, "bulk action failed");
    state.PauseTiming();
    must(undo(*f.store, ids), state, "putting back failed");
    state.ResumeTiming();
  }
}

bool bulk(const Store& s, std::span<const std::string> ids, NoteBulkAction action) {
  auto done = store_note_bulk(s, ids, action);
  return done && *done == ids.size();
}

void BM_BulkPin(benchmark::State& state) {
  timed_with_undo(
      state, [](const Store& s, auto ids) { return bulk(s, ids, NoteBulkPin{true}); },
      [](const Store& s, auto ids) { return bulk(s, ids, NoteBulkPin{false}); });
}

void BM_BulkColor(benchmark::State& state) {
  int round = 0;
  timed_with_undo(
      state,
      [&](const Store& s, auto ids) {
        return bulk(s, ids, NoteBulkColor{round++ % 2 == 0 ? PaperColor::teal : PaperColor::pink});
      },
      [](const Store&, auto) { return true; });
}

void BM_BulkAddTags(benchmark::State& state) {
  timed_with_undo(
      state,
      [](const Store& s, auto ids) {
        return bulk(s, ids, NoteBulkAddTags{{"roadmap", "Quarter", "review"}});
      },
      [](const Store&, auto) { return true; });
}

void BM_BulkMove(benchmark::State& state) {
  timed_with_undo(
      state, [](const Store& s, auto ids) { return bulk(s, ids, NoteBulkMove{kOtherStack}); },
      [](const Store& s, auto ids) { return bulk(s, ids, NoteBulkMove{kStack}); });
}

bool counted(Result<std::uint32_t> r, std::span<const std::string> ids) { return r && *r == ids.size(); }

void BM_BulkArchive(benchmark::State& state) {
  timed_with_undo(
      state, [](const Store& s, auto ids) { return counted(note_archive_accessor(s, ids), ids); },
      [](const Store& s, auto ids) { return counted(note_unarchive_accessor(s, ids), ids); });
}

// Runs `set_up` on the first range(0) notes untimed, then `act`, timed.
template <class SetUp, class Act>
void timed_after(benchmark::State& state, SetUp set_up, Act act) {
  BulkFixture& f = fixture();
  const auto ids = first(f.ids, state);
  for (auto _ : state) {
    state.PauseTiming();
    must(set_up(*f.store, ids), state, "setting up failed");
    state.ResumeTiming();
    must(act(*f.store, ids), state, "bulk action failed");
  }
}

void BM_BulkUnarchive(benchmark::State& state) {
  timed_after(
      state, [](const Store& s, auto ids) { return counted(note_archive_accessor(s, ids), ids); },
      [](const Store& s, auto ids) { return counted(note_unarchive_accessor(s, ids), ids); });
}

void BM_BulkTrash(benchmark::State& state) {
  timed_with_undo(
      state, [](const Store& s, auto ids) { return counted(note_trash_accessor(s, ids), ids); },
      [](const Store& s, auto ids) { return counted(note_restore_accessor(s, ids), ids); });
}

void BM_BulkRestore(benchmark::State& state) {
  timed_after(
      state, [](const Store& s, auto ids) { return counted(note_trash_accessor(s, ids), ids); },
      [](const Store& s, auto ids) { return counted(note_restore_accessor(s, ids), ids); });
}

// Deletes for good notes of their own, made again untimed before each round.
void BM_BulkPurge(benchmark::State& state) {
  BulkFixture& f = fixture();
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    const auto doomed = f.insert_notes(kOtherStack, count, [](int i) { return quillory::bench::note_html(i); });
    state.ResumeTiming();
    must(counted(note_purge_accessor(*f.store, doomed), doomed), state, "purge failed");
  }
}

// Merges short notes (their reads, the joined body, the archiving); the
// merged note goes and the notes come back untimed.
void BM_BulkMerge(benchmark::State& state) {
  BulkFixture& f = fixture();
  const auto ids = first(f.merge_ids, state);
  for (auto _ : state) {
    auto merged = store_note_merge(*f.store, ids);
    must(merged.has_value(), state, "merge failed");
    state.PauseTiming();
    if (merged) {
      const std::string made[] = {merged->id};
      must(counted(note_purge_accessor(*f.store, made), made), state, "purging the merged note failed");
    }
    must(counted(note_unarchive_accessor(*f.store, ids), ids), state, "unarchive failed");
    state.ResumeTiming();
  }
}

constexpr const char* kActions[] = {"BM_BulkPin",     "BM_BulkColor",     "BM_BulkAddTags", "BM_BulkMove",
                                    "BM_BulkArchive", "BM_BulkUnarchive", "BM_BulkTrash",   "BM_BulkRestore",
                                    "BM_BulkPurge",   "BM_BulkMerge"};

#define QUILLORY_BULK_SIZES(fn) BENCHMARK(fn)->Arg(kSmall)->Arg(kNotes)->Iterations(kRounds)->Unit(benchmark::kMillisecond)
QUILLORY_BULK_SIZES(BM_BulkPin);
QUILLORY_BULK_SIZES(BM_BulkColor);
QUILLORY_BULK_SIZES(BM_BulkAddTags);
QUILLORY_BULK_SIZES(BM_BulkMove);
QUILLORY_BULK_SIZES(BM_BulkArchive);
QUILLORY_BULK_SIZES(BM_BulkUnarchive);
QUILLORY_BULK_SIZES(BM_BulkTrash);
QUILLORY_BULK_SIZES(BM_BulkRestore);
QUILLORY_BULK_SIZES(BM_BulkPurge);
QUILLORY_BULK_SIZES(BM_BulkMerge);
#undef QUILLORY_BULK_SIZES

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& reporter) {
    const std::string iterations = "/iterations:" + std::to_string(kRounds);
    reporter.print_ratio("bulk colour of 10,000 notes: store vs bare", "BM_BulkColorStore" + iterations,
                         "BM_BulkColorBare" + iterations, 2.0);
    for (const char* action : kActions) {
      const std::string what = std::string(action + 7) + ": per note at 10,000 vs at 1,000";
      reporter.print_per_item(what.c_str(), std::string(action) + "/" + std::to_string(kSmall) + iterations, kSmall,
                              std::string(action) + "/" + std::to_string(kNotes) + iterations, kNotes, 1.3);
    }
  });
}
