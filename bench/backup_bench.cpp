// snapshot_now of a 50,000-note store with 500 pictures, side by side with
// a bare sqlite3_backup of the same database plus copying the same picture
// files; and that bare copy with every file flushed to disk, the floor of a
// snapshot that must survive a power loss.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "core/backup/snapshot_catalog.h"
#include "core/backup/snapshot_taking.h"
#include "core/crypto/sha256.h"
#include "core/opening/store_open_full.h"
#include "core/store/store.h"

namespace fs = std::filesystem;
using namespace quillory;

namespace {

// Three benchmarks copy one shared store, and the reporter sets their times against each other.
// The store is filled once, on the first call to fixture(), which each benchmark makes before its
// timed loop, so the filling is never measured. Each iteration writes one complete copy, then
// deletes it with the timer paused, so the next starts without leftovers. The snapshot and the
// bare copies read the same database and picture files through the same Store, whose connection
// the bare copy locks only for its database part.
constexpr int kNotes = 50'000;
constexpr int kPictures = 500;

struct Fixture {
  fs::path root;
  std::optional<Store> store;
  std::vector<fs::path> pictures;

  Fixture() {
    std::string pattern = (fs::temp_directory_path() / "quillory-backup-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the writable buffer of `pattern`, not a
    // constant string.
    root = ::mkdtemp(pattern.data());
    auto s = store_open_full(root / "data" / "quillory.db");
    if (!s) std::abort();
    store.emplace(std::move(*s));
    // Held until the constructor returns, so the raw statements below and the batches share one
    // locked connection and one transaction.
    auto guard = store_lock_connection(*store);
    if (!guard) std::abort();
    Connection& c = guard->connection();
    // The transaction opened here stays open until the COMMIT after the pictures; without it each
    // of the 100,000 note and body inserts would commit on its own.
    std::string sql = "BEGIN; INSERT OR IGNORE INTO stacks (id, name, sort, created_at, modified_at) VALUES ('s', 'S', "
                      "0, 't', 't');";
    if (!c.execute_batch(sql)) std::abort();
    sqlite3* db = c.handle();
    sqlite3_stmt* note = nullptr;
    sqlite3_stmt* body = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at) VALUES (?1, 's', "
                           "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
                       -1, &note, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO bodies (note_id, html, plain_text, body_hash) VALUES (?1, ?2, ?3, 'h')", -1,
                       &body, nullptr);
    // A fixed seed gives the same texts and picture bytes on each run, so runs stay comparable.
    std::mt19937 random(7);
    const char* words[] = {"plan", "budget", "review", "meeting", "draft", "order", "supplier", "agenda", "notes"};
    for (int i = 0; i < kNotes; ++i) {
      const std::string id = "note" + std::to_string(i);
      // Words are added until the text has at least 900 characters; the longest word with its
      // space is 9, so it ends between 900 and 908.
      std::string text;
      while (text.size() < 900) text += std::string(words[random() % 9]) + " ";
      const std::string html = "<p>" + text + "</p>";
      sqlite3_bind_text(note, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(note) != SQLITE_DONE) std::abort();
      // A statement that has been stepped must be reset before the next round can bind new values
      // to it.
      sqlite3_reset(note);
      sqlite3_bind_text(body, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(body, 2, html.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(body, 3, text.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(body) != SQLITE_DONE) std::abort();
      sqlite3_reset(body);
    }
    sqlite3_finalize(note);
    sqlite3_finalize(body);
    for (int i = 0; i < kPictures; ++i) {
      std::string bytes(60'000, '\0');
      for (auto& b : bytes) b = static_cast<char>(random());
      const std::string hash = sha256_hex(bytes);
      // Pictures are filed under the first two hex digits of their hash: one starting "ab3f" goes
      // into attachments/ab.
      const fs::path dir = root / "data" / "attachments" / hash.substr(0, 2);
      fs::create_directories(dir);
      std::ofstream(dir / hash, std::ios::binary) << bytes;
      pictures.push_back(dir / hash);
      // The size in the row must match the 60,000 bytes written above.
      const std::string row = "INSERT INTO attachments (hash, mime, bytes, created_at) VALUES ('" + hash +
                              "', 'image/png', 60000, 't');";
      if (!c.execute_batch(row)) std::abort();
    }
    // The checkpoint has to follow the COMMIT, as SQLite refuses one inside an open write
    // transaction. It moves the logged pages into the database file.
    if (!c.execute_batch("COMMIT; PRAGMA wal_checkpoint(TRUNCATE);")) std::abort();
  }
  ~Fixture() {
    // The store closes before its folder is deleted under it.
    store.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// The bare copy: one online backup step of the whole database, then the files.
void bare_copy(const fs::path& target, bool flush) {
  Fixture& f = fixture();
  fs::create_directories(target / "attachments");
  sqlite3* dest = nullptr;
  sqlite3_open((target / "quillory.db").c_str(), &dest);
  {
    // The inner block releases the connection before the pictures are copied.
    auto guard = store_lock_connection(*f.store);
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", guard->connection().handle(), "main");
    // -1 copies all remaining pages in a single step.
    sqlite3_backup_step(b, -1);
    // The backup must be finished before `dest` is closed, or sqlite3_close answers busy and
    // leaves it open.
    sqlite3_backup_finish(b);
  }
  sqlite3_close(dest);
  for (const auto& p : f.pictures) {
    const fs::path dir = target / "attachments" / p.parent_path().filename();
    fs::create_directories(dir);
    // copy_file throws if the target exists, so callers must clear `target` between copies.
    fs::copy_file(p, dir / p.filename());
  }
  if (flush) {
    const int db_fd = ::open((target / "quillory.db").c_str(), O_RDONLY);
    ::fsync(db_fd);
    ::close(db_fd);
    for (const auto& p : f.pictures) {
      // A read-only descriptor is enough: fsync flushes the file's data, whichever descriptor
      // wrote it.
      const int fd = ::open((target / "attachments" / p.parent_path().filename() / p.filename()).c_str(), O_RDONLY);
      ::fsync(fd);
      ::close(fd);
    }
  }
}

void BM_SnapshotNow(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto snap = backup_snapshot_now(*f.store);
    if (!snap || snap->warning) state.SkipWithError("snapshot failed");
    state.PauseTiming();
    // A snapshot that came with a warning is deleted too.
    if (snap) (void)backup_delete_snapshot(*f.store, snap->id);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SnapshotNow)->Unit(benchmark::kMillisecond);

void bare(benchmark::State& state, bool flush) {
  const fs::path target = fixture().root / "bare";
  for (auto _ : state) {
    bare_copy(target, flush);
    state.PauseTiming();
    fs::remove_all(target);
    state.ResumeTiming();
  }
}
void BM_BareBackupAndCopy(benchmark::State& state) { bare(state, false); }
void BM_BareBackupAndCopyFlushed(benchmark::State& state) { bare(state, true); }
BENCHMARK(BM_BareBackupAndCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareBackupAndCopyFlushed)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return quillory::bench::run_with_ratios(argc, argv, [](const quillory::bench::RatioReporter& reporter) {
    // These names must equal the registered ones; they carry no suffix because no argument,
    // iteration count or real-time option is set.
    reporter.print_ratio("snapshot_now (50,000 notes, 500 pictures) vs bare backup + copy", "BM_SnapshotNow",
                         "BM_BareBackupAndCopy", 1.5);
    reporter.print_ratio("floor: the bare copy flushed to disk vs bare backup + copy", "BM_BareBackupAndCopyFlushed",
                         "BM_BareBackupAndCopy", 1.5);
    reporter.print_ratio("snapshot_now vs the bare copy flushed to disk", "BM_SnapshotNow",
                         "BM_BareBackupAndCopyFlushed", 1.5);
  });
}
