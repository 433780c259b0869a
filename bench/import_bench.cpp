// Importing a 100 MB text file of 200,000 new chunks against bare SQLite doing
// the same inserts, in the same run:
//   - the import commit of the whole file (its notes finished and written
//     through the store in short batches under the file's pending mark, with
//     sanitising, detection and the Claude-visible text, bodies and their
//     full-text rows, chunk rows, progress; then the file's last transaction)
//     vs the same finished rows (note, body with its full-text rows by
//     trigger, chunk row) inserted with bare prepared statements in one
//     transaction (target: at most 2x);
//   - the same bare inserts with the per-note work an import cannot skip
//     timed as well (body built and cleaned with its Claude-visible text,
//     kind detection, chunk hash): the floor under the import (target: the
//     import under 2x the floor);
//   - printed after the table: the import's peak memory above the store's
//     (resident set sampled every 5 ms, the store's own page cache
//     subtracted; target under 64 MB), the longest gap between progress
//     events (target at most 250 ms), and how long a note save issued halfway
//     through the import waits for its answer (target at most 1 s).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/bench_store.h"
#include "bench/peak_sampler.h"
#include "bench/ratio_reporter.h"
#include "core/body/plain_text.h"
#include "core/detection/detect.h"
#include "core/ids/ulid.h"
#include "core/import/chunk_text.h"
#include "core/import/notepad.h"
#include "core/import/plan/import_commit.h"
#include "core/notes/note_create.h"
#include "core/notes/note_detection.h"
#include "core/notes/note_update.h"
#include "core/notes/prepared_body.h"
#include "core/store/query.h"

namespace {

using namespace quillory;
using Clock = std::chrono::steady_clock;

constexpr const char* kStack = "01HBENCHSTACK0000000000000";
constexpr int kChunks = 200'000;

std::string paragraph(int i) {
  std::string p = "Entry " + std::to_string(i) + ": ";
  while (p.size() < 490) p += "the quick brown fox jumps over the lazy dog and keeps running ";
  return p;
}

struct ImportFile {
  TempDir dir;
  std::string path;
  std::vector<SplitChunk> chunks;
  ImportFile() {
    path = (dir.path() / "big.txt").string();
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < kChunks; ++i) out << paragraph(i) << "\n\n\n";
    out.close();
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    chunks = notepad_split(text, time_now_ms(), false);
  }
};
ImportFile& file() {
  static ImportFile f;
  return f;
}

std::uint64_t rss_bytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      std::uint64_t kb = 0;
      status >> kb;
      return kb * 1024;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

struct Figures {
  double peak_mb = 0;
  double longest_gap_ms = 0;
  std::uint32_t gap_after = 0;  // chunks done at the event that opened the longest gap
  double writer_wait_ms = 0;
};
Figures figures;

void BM_ImportCommit(benchmark::State& state) {
  ImportFile& f = file();
  for (auto _ : state) {
    state.PauseTiming();
    TempDir dir;
    Store store = quillory::bench::open_store_with_stack(dir.path() / "import" / "quillory.db", kStack);
    ImportPlan plan;
    PlannedFile pf;
    pf.path = f.path;
    pf.mtime = time_now_ms();
    pf.stack_id = kStack;
    for (const SplitChunk& c : f.chunks) pf.chunks.push_back(PlannedChunk{.text = c.text});
    plan.files.push_back(std::move(pf));
    // The note a user keeps editing while the file imports.
    NewNote draft;
    draft.html = "<p>draft</p>";
    auto edited = store_write(store, [&](Connection& c) {
      return store_note_insert(c, store.device_id(), kStack, draft, tag_resolver_ensure_by_name());
    });
    if (!edited) std::abort();
    quillory::bench::PeakSampler sampler(rss_bytes, std::chrono::milliseconds(5));
    std::vector<std::pair<Clock::time_point, std::uint32_t>> events;
    std::optional<std::thread> writer;
    double wait_ms = 0;
    state.ResumeTiming();
    auto report = import_commit_plan(store, plan, nullptr, [&](const ImportProgress& p) {
      events.emplace_back(Clock::now(), p.chunks_done);
      if (!writer && p.chunks_done >= kChunks / 2) {
        writer.emplace([&] {
          const auto asked = Clock::now();
          NotePatch patch;
          patch.html = "<p>draft, saved again</p>";
          auto saved = store_write(
              store, [&](Connection& c) { return store_note_update(c, store.device_id(), edited->id, patch); });
          wait_ms = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
          if (!saved) std::abort();
        });
      }
    });
    state.PauseTiming();
    if (writer) writer->join();
    const std::uint64_t peak = sampler.stop();
    if (!report || report->created != static_cast<std::uint32_t>(kChunks)) state.SkipWithError("import failed");
    std::int64_t cache_kb = 0;
    (void)store_read(store, [&](Connection& c) -> Status {
      QUILLORY_TRY_ASSIGN(const auto pages, core_result(query_row(c, "PRAGMA cache_size", {}, rows::i64_0)));
      cache_kb = pages < 0 ? -pages : pages * 4;
      return {};
    });
    figures.peak_mb = static_cast<double>(peak - sampler.base()) / (1 << 20) - static_cast<double>(cache_kb) / 1024;
    for (std::size_t i = 1; i < events.size(); ++i) {
      const double gap = std::chrono::duration<double, std::milli>(events[i].first - events[i - 1].first).count();
      if (gap > figures.longest_gap_ms) {
        figures.longest_gap_ms = gap;
        figures.gap_after = events[i - 1].second;
      }
    }
    figures.writer_wait_ms = wait_ms;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ImportCommit)->Iterations(1)->Unit(benchmark::kMillisecond);

struct FinishedNote {
  std::string id;
  PreparedBody body;
  std::string hash;
};

// The finished rows for every chunk: the body built from the text and cleaned
// (with its Claude-visible text), the note's kind detected, the chunk hashed.
std::vector<FinishedNote> finish_notes(Connection& conn, const std::vector<SplitChunk>& chunks) {
  std::vector<FinishedNote> rows;
  rows.reserve(chunks.size());
  const DateTime now = time_now_local();
  for (const SplitChunk& c : chunks) {
    auto body = body_prepare(conn, body_html_from_plain_text(c.text));
    auto id = new_ulid_at(time_now_ms());
    if (!body || !id) std::abort();
    const Detection d = detect_for_note(body->plain_text, body->pre_spans,
                                        DetectionOptions{.long_threshold = kStoreLongThreshold}, now);
    benchmark::DoNotOptimize(d);
    rows.push_back(FinishedNote{*id, std::move(*body), import_plain_chunk_hash(c.text)});
  }
  return rows;
}

// `floor`: the per-note work the import must do (finish_notes) is timed too,
// so the line shows the least any import of these notes can take.
void import_bare(benchmark::State& state, bool floor) {
  ImportFile& f = file();
  for (auto _ : state) {
    state.PauseTiming();
    TempDir dir;
    Store store = quillory::bench::open_store_with_stack(dir.path() / "bare" / "quillory.db", kStack);
    auto guard = store_lock_connection(store);
    if (!guard) std::abort();
    Connection& conn = guard->connection();
    if (floor) state.ResumeTiming();
    const std::vector<FinishedNote> rows = finish_notes(conn, f.chunks);
    if (floor) state.PauseTiming();
    sqlite3* db = conn.handle();
    sqlite3_stmt* note = nullptr;
    sqlite3_stmt* body = nullptr;
    sqlite3_stmt* chunk = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO notes (id, stack_id, kind, kind_source, pinned, sort, created_at, modified_at, "
                       "touched_at, hints, origin_device, body_stamp) VALUES (?1, ?2, 'note', 'detected', 0, 0, ?3, "
                       "?3, ?3, '{}', ?4, ?5)",
                       -1, &note, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO bodies (note_id, html, plain_text, word_count, body_hash, attachment_refs, "
                       "claude_text, claude_mask) VALUES (?1, ?2, ?3, ?4, ?5, '[]', ?6, 7)",
                       -1, &body, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO import_chunks (path, chunk_hash, ordinal, note_id) VALUES ('big', ?1, ?2, ?3)",
                       -1, &chunk, nullptr);
    const std::string device = store.device_id();
    state.ResumeTiming();
    bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db,
                            "INSERT INTO import_files (path, mtime, size, imported_at, chunk_count, stack_id) VALUES "
                            "('big', '2024-01-01T00:00:00.000Z', 0, '2024-01-01T00:00:00.000Z', 0, "
                            "'01HBENCHSTACK0000000000000')",
                            nullptr, nullptr, nullptr) == SQLITE_OK;
    for (std::size_t i = 0; ok && i < rows.size(); ++i) {
      const FinishedNote& r = rows[i];
      const std::string at = time_format_stamp(time_now_ms());
      const std::string stamp = "{\"hlc\":\"" + at + "\",\"device\":\"" + device + "\"}";
      sqlite3_bind_text(note, 1, r.id.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(note, 2, kStack, -1, SQLITE_STATIC);
      sqlite3_bind_text(note, 3, at.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(note, 4, device.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(note, 5, stamp.c_str(), -1, SQLITE_STATIC);
      ok = ok && sqlite3_step(note) == SQLITE_DONE;
      sqlite3_reset(note);
      sqlite3_bind_text(body, 1, r.id.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(body, 2, r.body.html.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(body, 3, r.body.plain_text.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int64(body, 4, static_cast<sqlite3_int64>(r.body.word_count));
      sqlite3_bind_text(body, 5, r.body.body_hash.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(body, 6, r.body.claude ? r.body.claude->text.c_str() : "", -1, SQLITE_STATIC);
      ok = ok && sqlite3_step(body) == SQLITE_DONE;
      sqlite3_reset(body);
      sqlite3_bind_text(chunk, 1, r.hash.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int64(chunk, 2, static_cast<sqlite3_int64>(i));
      sqlite3_bind_text(chunk, 3, r.id.c_str(), -1, SQLITE_STATIC);
      ok = ok && sqlite3_step(chunk) == SQLITE_DONE;
      sqlite3_reset(chunk);
    }
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    state.PauseTiming();
    if (!ok) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      state.SkipWithError(sqlite3_errmsg(db));
    }
    sqlite3_finalize(note);
    sqlite3_finalize(body);
    sqlite3_finalize(chunk);
    state.ResumeTiming();
  }
}
void BM_ImportBare(benchmark::State& state) { import_bare(state, false); }
void BM_ImportFloor(benchmark::State& state) { import_bare(state, true); }
BENCHMARK(BM_ImportBare)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportFloor)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  quillory::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("import of 100 MB (200,000 chunks) vs bare inserts", "BM_ImportCommit/iterations:1",
                       "BM_ImportBare/iterations:1", 2.0);
  reporter.print_ratio("import vs the same inserts with each note finished", "BM_ImportCommit/iterations:1",
                       "BM_ImportFloor/iterations:1", 2.0);
  std::printf("%-52s %7.1f MB  (target < 64 MB: %s)\n", "import peak memory above the store's", figures.peak_mb,
              figures.peak_mb < 64 ? "met" : "MISSED");
  std::printf("%-52s %7.1f ms  (target <= 250 ms: %s; after %u chunks)\n", "longest gap between progress events",
              figures.longest_gap_ms, figures.longest_gap_ms <= 250 ? "met" : "MISSED", figures.gap_after);
  std::printf("%-52s %7.1f ms  (target <= 1000 ms: %s)\n", "a note save issued mid-import waits",
              figures.writer_wait_ms, figures.writer_wait_ms <= 1000 ? "met" : "MISSED");
  benchmark::Shutdown();
  return 0;
}
