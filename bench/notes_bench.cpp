// The notes store against bare SQLite doing the same work, in the same run:
//   - creating 10,000 notes of about 1 KB, one transaction each, through the
//     store (sanitising, detection, Claude-visible text, change log)
//     vs inserting the same finished rows (note, body, change log; the
//     full-text rows follow by trigger) with bare prepared statements
//     (target: at most 3x);
//   - loading 200 notes by id through the store vs the bare SELECTs of their
//     rows, bodies and tags (target: at most 2x).
// The ratios are printed after the table.
#include <benchmark/benchmark.h>

#include "bench/bench_store.h"
#include "bench/ratio_reporter.h"
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/store/clock.h"
#include "core/notes/note_accessors.h"
#include "core/notes/prepared_body.h"
#include "core/store/query.h"
#include "core/store/store.h"
#include "core/store/store_open.h"
#include "core/ids/ulid.h"

namespace {

using namespace quillory;

// Every store here is opened with this stack already in it, and both sides file their notes under
// the same id.
constexpr const char* kStack = "01HBENCHSTACK0000000000000";
// Sets the timed iterations of both create benchmarks and the number of rows the bare one
// prepares, so each prepared row is inserted exactly once. It is also part of the names main looks
// up.
constexpr int kCreateCount = 10'000;
// Must equal the number of ids LoadFixture keeps (1,000 / 5 = 200), or BM_LoadNotesStore reports a
// failed load.
constexpr int kLoadCount = 200;

// A fresh store with one stack, in its own folder.
struct BenchStore {
  // Declared before the store because the store's path is built from it. Members are destroyed in
  // reverse order, so the store goes first and its folder after it.
  TempDir dir;
  std::optional<Store> store;

  explicit BenchStore(const char* name)
      : store(quillory::bench::open_store_with_stack(dir.path() / name / "quillory.db", kStack)) {}
};

void BM_CreateNoteStore(benchmark::State& state) {
  BenchStore bs("store");
  int i = 0;
  for (auto _ : state) {
    // The bare side writes no tags, so neither does this one.
    NewNote note;
    // The counter runs from 0 as the bare side's does, so both sides get their HTML from the same
    // sequence of note_html calls.
    note.html = quillory::bench::note_html(i++);
    auto created = note_create_accessor(*bs.store, kStack, note);
    if (!created) state.SkipWithError(created.error().display().c_str());
  }
}
// One run each: 10,000 creations already average out, and a run takes a minute.
BENCHMARK(BM_CreateNoteStore)->Iterations(kCreateCount)->Repetitions(1)->Unit(benchmark::kMicrosecond);

// The finished rows of one note, made before timing.
struct FinishedNote {
  std::string id;
  PreparedBody body;
  // An empty JSON array: the bare rows name no attachments.
  std::string refs = "[]";
};

// Bodies and ids are made before the timed loop, which leaves only the two stamps, the binding,
// the three inserts and the transaction to be measured.
void BM_CreateNoteBare(benchmark::State& state) {
  BenchStore bs("bare");
  // Held for the whole function, since the raw handle below is used directly. Declared after bs,
  // it is let go before the store is destroyed.
  auto guard = store_lock_connection(*bs.store);
  if (!guard) {
    state.SkipWithError("lock failed");
    return;
  }
  Connection& conn = guard->connection();
  std::vector<FinishedNote> rows;
  rows.reserve(kCreateCount);
  for (int i = 0; i < kCreateCount; ++i) {
    auto body = body_prepare(conn, quillory::bench::note_html(i));
    auto id = new_ulid_at(time_now_ms());
    if (!body || !id) std::abort();
    rows.push_back(FinishedNote{*id, std::move(*body)});
  }
  sqlite3* db = conn.handle();
  sqlite3_stmt* note = nullptr;
  sqlite3_stmt* body = nullptr;
  sqlite3_stmt* log = nullptr;
  // ?3 appears three times but is bound once: a new note's created, modified and touched times are
  // the same. The kind is written as a constant, so no detection runs on this side.
  sqlite3_prepare_v2(db,
                     "INSERT INTO notes (id, stack_id, kind, kind_source, pinned, sort, created_at, modified_at, "
                     "touched_at, hints, origin_device, body_stamp) VALUES (?1, ?2, 'link', 'detected', 0, 0, ?3, "
                     "?3, ?3, '{}', ?4, ?5)",
                     -1, &note, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO bodies (note_id, html, plain_text, word_count, body_hash, attachment_refs, "
                     "claude_text, claude_mask) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 7)",
                     -1, &body, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO change_log (note_id, stack_id, op, fields, modified_at, device_id) "
                     "VALUES (?1, ?2, 'upsert', 511, ?3, ?4)",
                     -1, &log, nullptr);
  const std::string device = bs.store->device_id();
  std::size_t i = 0;
  for (auto _ : state) {
    // With as many rows as iterations the remainder never wraps. More iterations than rows would
    // insert an id a second time.
    const FinishedNote& r = rows[i++ % rows.size()];
    // The time is taken and formatted inside the loop, so it counts towards the bare side's cost.
    const std::string at = time_format_stamp(time_now_ms());
    const std::string stamp = "{\"hlc\":\"" + at + "\",\"device\":\"" + device + "\"}";
    bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    // SQLITE_STATIC makes SQLite keep the pointer without copying the text. That holds because the
    // row, at and stamp all outlive the steps of this iteration, and every parameter is bound
    // again before the next one.
    sqlite3_bind_text(note, 1, r.id.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(note, 2, kStack, -1, SQLITE_STATIC);
    sqlite3_bind_text(note, 3, at.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(note, 4, device.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(note, 5, stamp.c_str(), -1, SQLITE_STATIC);
    // Once ok is false, the later steps and the COMMIT are passed over, and the block at the end
    // of the loop rolls back.
    ok = ok && sqlite3_step(note) == SQLITE_DONE;
    // A statement that has been stepped must be reset before it can be bound again. The reset
    // keeps the old bindings, which the next iteration replaces.
    sqlite3_reset(note);
    sqlite3_bind_text(body, 1, r.id.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(body, 2, r.body.html.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(body, 3, r.body.plain_text.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(body, 4, static_cast<sqlite3_int64>(r.body.word_count));
    sqlite3_bind_text(body, 5, r.body.body_hash.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(body, 6, r.refs.c_str(), -1, SQLITE_STATIC);
    // A body without Claude text is stored with an empty string, not NULL.
    sqlite3_bind_text(body, 7, r.body.claude ? r.body.claude->text.c_str() : "", -1, SQLITE_STATIC);
    ok = ok && sqlite3_step(body) == SQLITE_DONE;
    sqlite3_reset(body);
    sqlite3_bind_text(log, 1, r.id.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(log, 2, kStack, -1, SQLITE_STATIC);
    sqlite3_bind_text(log, 3, at.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(log, 4, device.c_str(), -1, SQLITE_STATIC);
    ok = ok && sqlite3_step(log) == SQLITE_DONE;
    sqlite3_reset(log);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      state.SkipWithError(sqlite3_errmsg(db));
      break;
    }
  }
  sqlite3_finalize(note);
  sqlite3_finalize(body);
  sqlite3_finalize(log);
}
BENCHMARK(BM_CreateNoteBare)->Iterations(kCreateCount)->Repetitions(1)->Unit(benchmark::kMicrosecond);

// One store holding 1,000 notes, each with a tag; the loads read 200 of them.
struct LoadFixture {
  BenchStore bs{"load"};
  std::vector<std::string> ids;
  LoadFixture() {
    for (int i = 0; i < 1000; ++i) {
      NewNote note;
      note.html = quillory::bench::note_html(i);
      note.hashtags = true;
      auto created = note_create_accessor(*bs.store, kStack, note);
      if (!created) std::abort();
      // Keeps notes 0, 5, 10 up to 995, so the ids asked for are spread over the whole table.
      if (i % 5 == 0) ids.push_back(created->id);
    }
  }
};
// Built on the first call and then shared, so both load benchmarks read the same rows. Each calls
// it before its loop, which keeps the 1,000 creations out of the timing.
LoadFixture& load_fixture() {
  static LoadFixture f;
  return f;
}

void BM_LoadNotesStore(benchmark::State& state) {
  LoadFixture& f = load_fixture();
  for (auto _ : state) {
    auto notes = notes_by_ids_accessor(*f.bs.store, f.ids);
    if (!notes || notes->size() != static_cast<std::size_t>(kLoadCount)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(notes);
  }
}
BENCHMARK(BM_LoadNotesStore)->Unit(benchmark::kMicrosecond);

// One parameter mark per id: 3 gives "?,?,?".
std::string placeholders(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += i == 0 ? "?" : ",?";
  return out;
}

// Steps a statement to its end, copying every column as its own type does.
bool read_all(sqlite3_stmt* st, const std::vector<std::string>& ids, std::vector<std::string>& sink) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // SQLite numbers parameters from 1, the vector from 0.
    sqlite3_bind_text(st, static_cast<int>(i + 1), ids[i].c_str(), -1, SQLITE_STATIC);
  }
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(st); ++c) {
      // Numbers are converted to text too, and NULL comes back as a null pointer, stored as an
      // empty string. The text is copied because the pointer is only good until the next step.
      const unsigned char* t = sqlite3_column_text(st, c);
      sink.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
    }
  }
  sqlite3_reset(st);
  // The loop also ends on an error, so only SQLITE_DONE counts as success. A query that finds no
  // rows succeeds.
  return rc == SQLITE_DONE;
}

void BM_LoadNotesBare(benchmark::State& state) {
  LoadFixture& f = load_fixture();
  auto guard = store_lock_connection(*f.bs.store);
  if (!guard) {
    state.SkipWithError("lock failed");
    return;
  }
  sqlite3* db = guard->connection().handle();
  // All three statements contain this same list once and no other parameters, so read_all can bind
  // the ids to each in the same way.
  const std::string list = placeholders(f.ids.size());
  const std::string sqls[] = {
      "SELECT id, stack_id, kind, kind_source, color, pinned, sort, created_at, modified_at, touched_at, due_at, "
      "checked_at, archived_at, deleted_at, origin_device, hints, repeat, body_stamp, show_more, "
      "(SELECT v.label FROM vault_entries v WHERE v.note_id = notes.id), origin IS 'claude', "
      "EXISTS (SELECT 1 FROM claude_suggestions c WHERE c.note_id = notes.id) FROM notes WHERE id IN (" +
          list + ")",
      "SELECT note_id, html FROM bodies WHERE note_id IN (" + list + ")",
      "SELECT nt.note_id, t.id, t.name, t.color, t.created_at FROM note_tags nt JOIN tags t ON t.id = nt.tag_id "
      "WHERE nt.note_id IN (" + list + ") ORDER BY t.name COLLATE NOCASE",
  };
  std::vector<sqlite3_stmt*> stmts;
  for (const auto& sql : sqls) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    stmts.push_back(st);
  }
  for (auto _ : state) {
    // Made anew in each iteration, so allocating the copies is part of the measured time.
    std::vector<std::string> sink;
    // One transaction around the three SELECTs, so they all see the same state of the store.
    bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (sqlite3_stmt* st : stmts) ok = ok && read_all(st, f.ids, sink);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) state.SkipWithError("bare load failed");
    benchmark::DoNotOptimize(sink);
  }
  for (sqlite3_stmt* st : stmts) sqlite3_finalize(st);
}
BENCHMARK(BM_LoadNotesBare)->Unit(benchmark::kMicrosecond);

// Prints the table as usual and keeps each benchmark's time for the ratios.

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& reporter) {
    // The library adds these suffixes to a benchmark's name when its iterations and repetitions
    // are fixed, giving "BM_CreateNoteStore/iterations:10000/repeats:1". Changing either setting
    // at the registration means changing this too.
    const std::string iterations = "/iterations:" + std::to_string(kCreateCount) + "/repeats:1";
    reporter.print_ratio("create 10,000 notes: store vs bare inserts", "BM_CreateNoteStore" + iterations,
                         "BM_CreateNoteBare" + iterations, 3.0);
    // The load benchmarks fix neither count, so their names carry no suffix.
    reporter.print_ratio("load 200 notes by id: store vs bare SELECTs", "BM_LoadNotesStore", "BM_LoadNotesBare", 2.0);
  });
}
