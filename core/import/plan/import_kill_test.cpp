// An import killed outright mid-file: a child process imports one file of many
// notes and is killed with SIGKILL at a random moment while the file's notes
// are being written. After the next opening nothing of the file shows, is
// searchable or is waiting for sync (unless its last transaction landed before
// the kill, and then all of it does), and the file imports again.
//
// QUILLORY_IMPORT_KILLS sets the number of kills (3 by default; the benchmark
// run asks for 50).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "core/import/plan/import_commit.h"
#include "core/opening/store_open_full.h"
#include "core/store/query.h"
#include "core/store/stacks/stack_writes.h"
#include "core/store/test_store.h"

namespace quillory {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kChunks = 300;

int kills_wanted() {
  const char* wanted = std::getenv("QUILLORY_IMPORT_KILLS");
  return wanted != nullptr ? std::max(1, std::atoi(wanted)) : 3;
}

// A data folder with one stack holding one note, and a file to import into
// it. Each trial starts from a copy of the first one's folder.
struct Trial {
  TempDir dir;
  fs::path db;
  ImportPlan plan;

  Trial() {
    db = dir.path() / "data" / "quillory.db";
    auto store = store_open_full(db);
    EXPECT_TRUE(store) << store.error().display();
    auto stack = store_stack_insert(*store, NewStack{"Imports", std::nullopt, std::nullopt});
    EXPECT_TRUE(stack);
    EXPECT_TRUE(store_write(*store, [&](Connection& c) {
      return exec(c,
                  "INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at) VALUES ('kept', ?1, "
                  "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
                  {stack->id});
    }));
    PlannedFile pf;
    pf.path = (dir.path() / "big.txt").string();
    std::ofstream(pf.path) << "stand-in";
    pf.mtime = time_now_ms();
    pf.stack_id = stack->id;
    for (std::uint32_t i = 0; i < kChunks; ++i) {
      PlannedChunk chunk;
      chunk.text = "zebra crossing number " + std::to_string(i);
      pf.chunks.push_back(std::move(chunk));
    }
    plan.files.push_back(std::move(pf));
  }

  explicit Trial(const Trial& first) : plan(first.plan) {
    db = dir.path() / "data" / "quillory.db";
    fs::copy(first.db.parent_path(), db.parent_path(), fs::copy_options::recursive);
  }

  // Imports in a child process, killed `after` the first notes were written
  // (never, when absent). True when the child died of SIGKILL. `writing`
  // gets the time from the first notes written to the child's end.
  bool import_in_child(std::optional<Clock::duration> after, Clock::duration* writing_took = nullptr) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      auto store = store_open_full(db);
      if (!store) ::_exit(2);
      bool told = false;
      auto report = import_commit_plan(*store, plan, nullptr, [&](const ImportProgress& p) {
        if (!told && p.chunks_done > 0) {
          told = true;
          (void)!::write(ready[1], "w", 1);
        }
      });
      ::_exit(report && report->errors.empty() ? 0 : 1);
    }
    ::close(ready[1]);
    char byte = 0;
    const bool writing = ::read(ready[0], &byte, 1) == 1;
    const auto wrote_from = Clock::now();
    ::close(ready[0]);
    if (writing && after) {
      std::this_thread::sleep_for(*after);
      ::kill(pid, SIGKILL);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    if (writing_took != nullptr) *writing_took = Clock::now() - wrote_from;
    EXPECT_TRUE(writing || WIFSIGNALED(status));
    if (!after) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  // After opening again: the file whole or not at all in every table, its
  // notes found by word or not at all, references sound. Answers whether it
  // is whole.
  bool expect_whole_or_nothing() {
    auto store = store_open_full(db);
    EXPECT_TRUE(store) << store.error().display();
    if (!store) return false;
    auto rows = store_read(*store, [](Connection& c) -> Result<std::vector<std::int64_t>> {
      std::vector<std::int64_t> out;
      for (const char* sql :
           {"SELECT count(*) - 1 FROM notes", "SELECT count(*) FROM bodies", "SELECT count(*) FROM notes_fts",
            "SELECT count(*) FROM notes_fts WHERE notes_fts MATCH 'zebra'", "SELECT count(*) FROM claude_fts",
            "SELECT count(*) FROM change_log", "SELECT count(*) FROM import_chunks",
            "SELECT count(*) FROM import_files", "SELECT count(*) FROM import_pending",
            "SELECT count(*) FROM pragma_foreign_key_check"}) {
        QUILLORY_TRY_ASSIGN(const std::int64_t n, core_result(query_row(c, sql, {}, rows::i64_0)));
        out.push_back(n);
      }
      return out;
    });
    EXPECT_TRUE(rows);
    if (!rows) return false;
    const std::int64_t n = kChunks;
    const std::vector<std::int64_t> whole{n, n, n, n, n, n, n, 1, 0, 0};
    const std::vector<std::int64_t> nothing{0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(*rows == whole || *rows == nothing) << ::testing::PrintToString(*rows);
    return *rows == whole;
  }

  // The same file imported again, in this process.
  void expect_imports_again(bool was_whole) {
    auto store = store_open_full(db);
    ASSERT_TRUE(store);
    auto report = import_commit_plan(*store, plan, nullptr, nullptr);
    ASSERT_TRUE(report) << report.error().display();
    ASSERT_TRUE(report->errors.empty()) << report->errors[0].error.message;
    EXPECT_EQ(report->created, was_whole ? 0u : kChunks);
    EXPECT_EQ(report->unchanged, was_whole ? kChunks : 0u);
  }
};

TEST(ImportKillTest, KilledMidFileShowsNothingOfTheFileAndItImportsAgain) {
  // How long the file's notes take to write here, from the first progress to
  // the end, the shortest of three runs (the first one runs on a cold cache);
  // the kills land at random within it.
  Clock::duration writing = Clock::duration::max();
  const Trial first;
  for (int run = 0; run < 3; ++run) {
    Trial calibration(first);
    Clock::duration took{};
    ASSERT_FALSE(calibration.import_in_child(std::nullopt, &took));
    writing = std::min(writing, took);
  }
  std::mt19937 random(std::random_device{}());
  // Every fourth kill aims at the last sixth of the writing, where the file's
  // last transaction runs.
  const std::int64_t span = std::chrono::duration_cast<std::chrono::microseconds>(writing).count();
  std::uniform_int_distribution<std::int64_t> anywhere(0, span);
  std::uniform_int_distribution<std::int64_t> near_the_end(span * 5 / 6, span);
  const int wanted = kills_wanted();
  int killed = 0;
  int whole = 0;
  for (int trial = 0; killed < wanted && trial < wanted * 3; ++trial) {
    Trial t(first);
    const auto after = std::chrono::microseconds(trial % 4 == 3 ? near_the_end(random) : anywhere(random));
    const bool was_killed = t.import_in_child(after);
    killed += was_killed ? 1 : 0;
    const bool was_whole = t.expect_whole_or_nothing();
    whole += was_killed && was_whole ? 1 : 0;
    EXPECT_TRUE(was_killed || was_whole);
    t.expect_imports_again(was_whole);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(killed, wanted);
  std::printf("import kills: %d, the file whole after %d of them, nothing of it after the others\n", killed, whole);
}

}  // namespace
}  // namespace quillory
