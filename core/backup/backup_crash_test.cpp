// Kill -9 at random moments of snapshots and restores: afterwards the store
// opens, passes integrity_check and holds exactly the old or exactly the new
// notes, and every finished snapshot is whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <vector>

#include "core/backup/backup_test_fixture.h"
#include "core/backup/snapshot_catalog.h"
#include "core/backup/snapshot_restore.h"
#include "core/backup/snapshot_taking.h"
#include "core/opening/store_open_full.h"
#include "core/store/snapshots/snapshot_listing.h"

namespace quillory {
namespace {

using namespace backup_test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 50;
// The runs are dealt out to this many cases, so that the test program's
// shards share them; run n goes to case n % kRunSlices.
constexpr int kRunSlices = 5;
constexpr int kOldNotes = 400;
constexpr int kNewNotes = 100;

std::set<std::string> ids(std::string_view prefix, int n) {
  std::set<std::string> out;
  for (int i = 0; i < n; ++i) out.insert(std::string(prefix) + std::to_string(i));
  return out;
}

bool integrity_ok(const fs::path& db) {
  auto ok = backup_integrity_ok(db);
  return ok && *ok;
}

class BackupCrashTest : public ::testing::TestWithParam<int> {
 protected:
  // The template data folder: notes "a0".. in a snapshot, "b0".. added after it.
  void SetUp() override {
    auto s = store_open_full(template_db());
    ASSERT_TRUE(s) << s.error().display();
    ASSERT_TRUE(exec(*s, "INSERT OR IGNORE INTO stacks (id, name, sort, created_at, modified_at) VALUES ('s1', 'N', "
                         "0, 't', 't')"));
    auto add = [&](std::string_view prefix, int n) {
      std::string sql = "BEGIN;";
      for (int i = 0; i < n; ++i) {
        const std::string id = std::string(prefix) + std::to_string(i);
        sql += "INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at) VALUES ('" + id +
               "', 's1', 't', 't', 't');INSERT INTO bodies (note_id, html, plain_text, body_hash) VALUES ('" + id +
               "', hex(randomblob(3000)), 'x', 'h');";
      }
      sql += "COMMIT;";
      auto guard = store_lock_connection(*s);
      ASSERT_TRUE(guard && (*guard)->execute_batch(sql));
    };
    add("a", kOldNotes);
    for (int i = 0; i < 10; ++i) add_picture(*s, "picture " + std::to_string(i) + std::string(20000, 'p'));
    auto snap = backup_snapshot_now(*s);
    ASSERT_TRUE(snap);
    snapshot_id_ = snap->id;
    add("b", kNewNotes);
  }

  fs::path template_db() const { return tmp_.path() / "template" / "quillory.db"; }
  fs::path run_db(int n) const { return tmp_.path() / ("run" + std::to_string(n)) / "quillory.db"; }

  // A fresh copy of the template data folder for one run.
  fs::path fresh(int n) const {
    fs::copy(template_db().parent_path(), run_db(n).parent_path(), fs::copy_options::recursive);
    return run_db(n);
  }

  // Runs the operation in a child, killed after `delay` unless it ends first.
  // Answers whether the kill came before the child finished.
  static bool run_and_kill(const fs::path& db, bool restore, const std::string& id, Clock::duration delay) {
    int ready[2];
    if (::pipe(ready) != 0) return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      auto s = store_open_full(db);
      if (!s) ::_exit(2);
      char go = 1;
      (void)!::write(ready[1], &go, 1);
      if (restore) {
        auto r = backup_restore(std::move(*s), id);
        ::_exit(r ? 0 : 1);
      }
      for (;;) (void)backup_snapshot_now(*s);
    }
    ::close(ready[1]);
    char go = 0;
    (void)!::read(ready[0], &go, 1);
    ::close(ready[0]);
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status);
  }

  TempDir tmp_;
  std::string snapshot_id_;
};

TEST_P(BackupCrashTest, AKillAtAnyMomentLeavesTheOldOrTheNewStoreAndWholeSnapshots) {
  // How long one restore takes here sets the range of kill moments.
  Clock::duration restore_time{};
  {
    const auto db = fresh(-1);
    auto s = store_open_full(db);
    ASSERT_TRUE(s);
    const auto start = Clock::now();
    ASSERT_TRUE(backup_restore(std::move(*s), snapshot_id_));
    restore_time = Clock::now() - start;
  }
  const auto old_notes = [&] {
    auto all = ids("a", kOldNotes);
    all.merge(ids("b", kNewNotes));
    return all;
  }();
  const auto new_notes = ids("a", kOldNotes);

  std::mt19937 random(20260307);
  std::uniform_int_distribution<long> moment(0, std::chrono::duration_cast<std::chrono::microseconds>(
                                                    restore_time * 5 / 4).count());
  std::vector<std::chrono::microseconds> moments;
  for (int n = 0; n < kRuns; ++n) moments.emplace_back(moment(random));
  for (int n = GetParam(); n < kRuns; n += kRunSlices) {
    const bool restore = n % 2 == 1;
    const auto db = fresh(n);
    const auto delay = moments[static_cast<std::size_t>(n)];
    const bool killed = run_and_kill(db, restore, snapshot_id_, delay);

    auto s = store_open_full(db);
    ASSERT_TRUE(s) << "run " << n << ": " << s.error().display();
    EXPECT_TRUE(integrity_ok(db)) << "run " << n;
    const auto notes = note_ids(*s);
    const bool is_old = notes == old_notes;
    const bool is_new = notes == new_notes;
    EXPECT_TRUE(is_old || (restore && is_new)) << "run " << n << " holds " << notes.size() << " notes";

    auto listed = backup_list_snapshots(*s);
    ASSERT_TRUE(listed);
    for (const auto& snap : *listed) {
      const fs::path snap_db = fs::path(snap.path) / "quillory.db";
      EXPECT_TRUE(integrity_ok(snap_db)) << "run " << n << ": " << snap.id;
      const auto held = note_ids_in(snap_db);
      EXPECT_TRUE(held == old_notes || held == new_notes) << "run " << n << ": " << snap.id;
    }
    std::printf("kill %2d: %-8s at %6.2f ms%s -> %s store, %zu snapshots\n", n, restore ? "restore" : "snapshot",
                static_cast<double>(delay.count()) / 1000.0, killed ? "" : " (after it ended)",
                is_old ? "old" : is_new ? "new" : "WRONG", listed->size());
    std::error_code ignored;
    fs::remove_all(db.parent_path(), ignored);
  }
}

INSTANTIATE_TEST_SUITE_P(RunSlices, BackupCrashTest, ::testing::Range(0, kRunSlices));

}  // namespace
}  // namespace quillory
