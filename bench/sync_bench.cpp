// The sync state's two figures, each against the bare work it is built on:
// applying another PC's order file to a stack of 50,000 notes against the
// bare UPDATEs of the same ranks and stamp in one transaction; and the
// shared-file pass over 5 PCs' files of 1,000 tag colours and 100 smart
// stacks each, nothing changed, against reading and parsing those files bare
// from the same test drive.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_store.h"
#include "bench/ratio_reporter.h"
#include "bench/sync_ids.h"
#include "core/json/json_read.h"
#include "core/store/records/stamp_json.h"
#include "core/sync/cycle/stack_order.h"
#include "core/sync/drive/testing/folder_drive.h"
#include "core/sync/files/shared_file.h"
#include "core/sync/files/sync_paths.h"
#include "core/sync/shared/shared_apply.h"
#include "core/sync/shared/shared_local.h"
#include "core/sync/shared/shared_pass.h"

namespace {

using namespace quillory;

using bench::at;
using bench::die;
using bench::kOther;
using bench::kStack;
using bench::note_id;
constexpr int kNotes = 50'000;

// One stack and the order file to apply to it, shared by both order benchmarks. `tick` goes up
// with each iteration of either one, so a stamp is later than all those used before it, whichever
// benchmark runs first.
struct OrderStore {
  TempDir dir;
  std::optional<Store> store;
  OrderFile remote;
  std::int64_t tick = 1;

  OrderStore() {
    store.emplace(bench::open_store_with_stack(dir.path() / "quillory.db", kStack));
    auto made = store_write(*store, [](Connection& c) -> Status {
      // Every 50th note is pinned: 0, 50, up to 49,950, which makes 1,000 pinned and 49,000
      // unpinned notes.
      for (int i = 0; i < kNotes; ++i) {
        QUILLORY_TRY(exec(c,
                          "INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at, pinned) VALUES (?1, "
                          "?2, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', ?3)",
                          {note_id(i), kStack, std::int64_t{i % 50 == 0 ? 1 : 0}}));
      }
      return {};
    });
    if (!made) die("notes");
    // Must split the notes by the same i % 50 rule as the insert above, so that pinned notes land
    // in the pinned list. The test runs before the decrement, so i goes from 49,999 down to 0 and
    // each list is in descending id order.
    for (int i = kNotes; i-- > 0;) (i % 50 == 0 ? remote.pinned : remote.manual).push_back(note_id(i));
  }
};

OrderStore& order_store() {
  static OrderStore s;
  return s;
}

void BM_OrderApply(benchmark::State& state) {
  auto& s = order_store();
  for (auto _ : state) {
    s.remote.stamp = Stamp{at(s.tick++), kOther};  // always newer: the whole order is written
    auto r = sync_stack_order_apply(*s.store, s.remote, kStack);
    // A false result ends the run just as an error does, so an apply that wrote nothing cannot
    // pass as a fast one.
    if (!r || !*r) die("order apply");
  }
}
BENCHMARK(BM_OrderApply)->Unit(benchmark::kMillisecond);

void BM_BareOrderUpdates(benchmark::State& state) {
  auto& s = order_store();
  for (auto _ : state) {
    // Takes the next tick from the shared counter, so a later BM_OrderApply iteration still has a
    // newer stamp than the one stored here.
    const std::string stamp = stamp_to_column_text(Stamp{at(s.tick++), kOther});
    auto r = store_write(*s.store, [&](Connection& c) -> Status {
      sqlite3* db = c.handle();
      sqlite3_stmt* reset = nullptr;
      sqlite3_stmt* rank = nullptr;
      // Two statements do the work: the first sets the live notes of the stack to rank 0, the
      // second then gives each listed note its own rank. They are prepared once per iteration, not
      // once per note.
      sqlite3_prepare_v2(db, "UPDATE notes SET manual_rank = 0 WHERE stack_id = ?1 AND deleted_at IS NULL AND archived_at IS NULL", -1, &reset, nullptr);
      sqlite3_prepare_v2(db, "UPDATE notes SET manual_rank = ?1 WHERE id = ?2 AND stack_id = ?3 AND deleted_at IS NULL AND archived_at IS NULL", -1, &rank, nullptr);
      sqlite3_bind_text(reset, 1, kStack, -1, SQLITE_STATIC);
      sqlite3_step(reset);
      // The counter runs on from one list to the next: the 1,000 pinned notes get ranks 1 to 1,000
      // and the others 1,001 to 50,000.
      sqlite3_int64 counter = 1;
      for (const auto* list : {&s.remote.pinned, &s.remote.manual}) {
        for (const auto& id : *list) {
          sqlite3_bind_int64(rank, 1, counter++);
          // The ids live in the shared order file, which outlasts the statement, so SQLite need
          // not copy them.
          sqlite3_bind_text(rank, 2, id.c_str(), static_cast<int>(id.size()), SQLITE_STATIC);
          sqlite3_bind_text(rank, 3, kStack, -1, SQLITE_STATIC);
          sqlite3_step(rank);
          // Without the reset, SQLite would refuse the binds for the next id, as a stepped
          // statement takes no new values.
          sqlite3_reset(rank);
        }
      }
      sqlite3_finalize(reset);
      sqlite3_finalize(rank);
      // The stamp is written in the same transaction as the ranks, so the two are committed
      // together.
      return exec(c, "UPDATE stacks SET order_stamp = ?1 WHERE id = ?2", {stamp, kStack});
    });
    if (!r) die("bare order");
  }
}
BENCHMARK(BM_BareOrderUpdates)->Unit(benchmark::kMillisecond);

// Five PCs on one drive folder whose shared files all hold what this store
// already holds: 1,000 tag colours and 100 smart stacks (32 saved, 68 removed).
struct SharedSetup {
  TempDir drive_dir;
  TempDir store_dir;
  std::optional<Store> store;
  std::optional<testing::FolderDrive> drive;
  std::vector<std::string> paths;

  // The content is applied to the store first, then read back and written out as bytes. All five
  // files are copies of what the store itself holds, which is why the pass finds nothing to
  // change.
  SharedSetup() {
    store.emplace(bench::open_store_with_stack(store_dir.path() / "quillory.db", kStack));
    drive.emplace(drive_dir.path());
    SharedFile content;
    // Stamps are a second apart, from at(0) for tag0 to at(999) for tag999.
    for (int i = 0; i < 1000; ++i) {
      content.tag_colors.emplace("tag" + std::to_string(i),
                                 SharedTagColor{Stamp{at(i), kOther}, {PaperColor::blue, false}, {}});
    }
    for (int i = 0; i < 100; ++i) {
      const std::string id = "smart-" + note_id(i);
      // Starts out as a removed entry with no definition. The first 32 are turned into saved ones
      // below; 32 to 99 stay removed, giving the 68.
      SharedSmartStack entry{Stamp{at(i), kOther}, {std::nullopt, true}, {}};
      if (i < 32) {
        nlohmann::json def = smart_stack_serialize(SmartStack{.id = id, .name = "Smart " + std::to_string(i)});
        // The map key already carries the id, so the definition goes without it.
        def.erase("id");
        entry.value = {std::move(def), false};
      }
      content.smart_stacks.emplace(id, std::move(entry));
    }
    if (!sync_shared_apply(*store, content)) die("shared apply");
    auto local = store_read_shared_local(*store);
    if (!local) die("local read");
    const std::string bytes = shared_file_write(*local);
    // This store's own device comes first and four made-up ones follow, with endings P0 to P3.
    std::vector<std::string> devices{store->device_id()};
    for (int i = 0; i < 4; ++i) devices.push_back("01HZZZZZZZZZZZZZZZZZZZZZP" + std::to_string(i));
    for (const auto& d : devices) {
      // The folder is made before the file is put into it. `paths` keeps the file names for the
      // bare benchmark to read.
      if (!drive->create_folder(*sync_path_device_shared_folder(d))) die("folder");
      paths.push_back(*sync_path_shared_file(d));
      if (!drive->put(paths.back(), bytes)) die("put");
    }
  }
};

SharedSetup& shared_setup() {
  static SharedSetup s;
  return s;
}

void BM_SharedPass(benchmark::State& state) {
  auto& s = shared_setup();
  for (auto _ : state) {
    auto out = sync_shared_run(*s.store, *s.drive, "drive");
    // A reported problem or change ends the run, because the figure is meant for a pass with
    // nothing to do.
    if (!out || out->problem || out->changed) die("shared pass");
  }
}
BENCHMARK(BM_SharedPass)->Unit(benchmark::kMillisecond);

void BM_BareSharedReadParse(benchmark::State& state) {
  auto& s = shared_setup();
  for (auto _ : state) {
    // The folder listing is timed along with the five reads and parses, though its result is used
    // for nothing but the error check.
    if (!s.drive->list("devices")) die("list");
    for (const auto& p : s.paths) {
      auto got = s.drive->get(p);
      if (!got) die("get");
      // Parses to a plain JSON value; no SharedFile is built from it and nothing is compared with
      // the store.
      auto parsed = json_parse_value(got->bytes);
      if (!parsed) die("parse");
      benchmark::DoNotOptimize(parsed->size());
    }
  }
}
BENCHMARK(BM_BareSharedReadParse)->Unit(benchmark::kMillisecond);

}  // namespace

// Each pair works on the same shared setup, so a ratio compares equal data. Both are to stay
// within 2.0.
int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& r) {
    r.print_ratio("order file apply (50,000 notes) vs bare UPDATEs", "BM_OrderApply", "BM_BareOrderUpdates", 2.0);
    r.print_ratio("shared pass (5 PCs, nothing changed) vs bare read+parse", "BM_SharedPass", "BM_BareSharedReadParse",
                  2.0);
  });
}
