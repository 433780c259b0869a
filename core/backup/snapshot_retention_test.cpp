// Retention over folders of snapshot names (retention reads names only, and
// the modification times of unfinished folders).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <map>

#include "core/backup/backup_test_fixture.h"
#include "core/backup/snapshot_retention.h"
#include "core/store/snapshots/snapshot_names.h"

namespace quillory {
namespace {

using namespace backup_test;
namespace fs = std::filesystem;
using std::chrono::seconds, std::chrono::minutes, std::chrono::hours, std::chrono::days, std::chrono::weeks,
      std::chrono::sys_days, std::chrono::year, std::chrono::floor;

// A Saturday at 18:00 UTC. The late hour lets the tests step back several hours without leaving
// the UTC day, which the daily window counts by.
const Timestamp kNow = sys_days{year{2026} / 3 / 7} + hours{18};

std::string name_at(std::string_view prefix, Timestamp t) { return std::string(prefix) + backup_snapshot_stamp(t); }

class RetentionTest : public ::testing::Test {
 protected:
  // An empty directory is enough, because retention judges a finished snapshot by its name. The
  // name is returned so that a test can look it up in the report.
  std::string make(std::string_view prefix, Timestamp t) {
    const auto name = name_at(prefix, t);
    fs::create_directories(dir_.path() / name);
    return name;
  }
  Result<RetentionReport> run(std::uint32_t daily, std::uint32_t weekly, Timestamp since = kNow, bool mirror = false) {
    return backup_retention(dir_.path(), daily, weekly, kNow, since, mirror);
  }
  // Indexes the kept entries by name. A listed snapshot missing from this map was removed, which
  // is what the contains checks rely on.
  static std::map<std::string, RetentionReason> kept(const RetentionReport& r) {
    std::map<std::string, RetentionReason> out;
    for (const auto& k : r.kept) out[k.id] = k.reason;
    return out;
  }
  TempDir dir_;
};

TEST_F(RetentionTest, HundredDailySnapshotsThinOutToDaysThenWeeks) {
  // One snapshot at 12:00 UTC on each of the 100 days ending today.
  for (int d = 0; d < 100; ++d) make(kDailyPrefix, kNow - days(d) - hours(6));
  const auto tomorrow = make(kDailyPrefix, kNow + days(1));  // a clock that was ahead
  auto report = run(14, 8);
  ASSERT_TRUE(report);
  const auto reasons = kept(*report);
  EXPECT_EQ(reasons.at(tomorrow), RetentionReason::dated_in_the_future);
  EXPECT_EQ(reasons.at(name_at(kDailyPrefix, kNow - hours(6))), RetentionReason::newest);
  int daily = 0, weekly = 0;
  std::set<std::pair<int, unsigned>> weeks;
  for (const auto& [id, reason] : reasons) {
    const auto t = backup_snapshot_name_parse(id)->time;
    if (reason == RetentionReason::daily_window) {
      ++daily;
      // Ages are measured from kNow's day although a snapshot dated tomorrow exists, since the
      // reference day is capped at today.
      EXPECT_LT(floor<days>(kNow) - floor<days>(t), days(14)) << id;
    }
    if (reason == RetentionReason::weekly_window) {
      ++weekly;
      EXPECT_GE(floor<days>(kNow) - floor<days>(t), days(14)) << id;
    }
  }
  // The window of 14 days holds 14 snapshots, but the newest one carries the reason newest
  // instead, which leaves 13.
  EXPECT_EQ(daily, 13);
  EXPECT_EQ(weekly, 8);
  // The survivors among the 100 are 1 newest, 13 daily and 8 weekly, so 22. The snapshot dated
  // tomorrow is the 23rd folder left on disk.
  EXPECT_EQ(report->removed.size(), 100u - 22u);
  EXPECT_EQ(names_in(dir_.path()).size(), 23u);

  // keepWeekly 1: exactly one weekly snapshot beyond the daily window.
  auto one = run(14, 1);
  // This second run works on what the first one left. The snapshot of February 21 takes the single
  // weekly slot, and the next older week ends the loop.
  ASSERT_TRUE(one);
  int weekly_left = 0;
  for (const auto& k : one->kept) weekly_left += k.reason == RetentionReason::weekly_window;
  EXPECT_EQ(weekly_left, 1);
}

TEST_F(RetentionTest, CountsBackFromTheNewestSnapshotAndKeepsTheLaterOfADay) {
  // Thirty quiet days: the window counts back from the newest snapshot's day.
  for (int d = 30; d < 50; ++d) make(kDailyPrefix, kNow - days(d));
  // Two hours before the newest snapshot, at 16:00 on the same UTC day, so it competes with it for
  // one daily slot.
  const auto early = make(kDailyPrefix, kNow - days(30) - hours(2));
  auto report = run(14, 8);
  ASSERT_TRUE(report);
  const auto reasons = kept(*report);
  EXPECT_EQ(reasons.at(name_at(kDailyPrefix, kNow - days(30))), RetentionReason::newest);
  EXPECT_FALSE(reasons.contains(early));  // same UTC day as the newest, earlier
  int in_window = 0;
  for (const auto& [id, reason] : reasons) in_window += reason == RetentionReason::daily_window;
  // Days 30 to 43 back have ages 0 to 13 from the newest snapshot, which itself is reported as
  // newest. Counted from kNow, the window would hold none.
  EXPECT_EQ(in_window, 13);
}

TEST_F(RetentionTest, UndoPointsLeftoversStraysAndAbandonedFolders) {
  std::vector<std::string> restores, imports;
  for (int h = 1; h <= 3; ++h) {
    restores.push_back(make(kPreRestorePrefix, kNow - hours(h)));
    imports.push_back(make(kPreImportPrefix, kNow - hours(h)));
  }
  const auto old_migration = make(kPreMigrationPrefix, kNow - hours(5));
  const auto this_run = make(kPreMigrationPrefix, kNow - hours(1));
  std::ofstream(dir_.path() / "stray.txt") << "x";
  fs::create_directories(dir_.path() / "incomplete-notes");
  const auto abandoned = "incomplete-" + name_at(kDailyPrefix, kNow - hours(3));
  // Its name is older than the abandoned folder's, so only the modification time set below can
  // spare it.
  const auto fresh = "incomplete-" + name_at(kDailyPrefix, kNow - hours(4));
  fs::create_directories(dir_.path() / abandoned);
  fs::create_directories(dir_.path() / fresh);
  // The abandoned one was last written three hours ago; the other ten minutes ago.
  for (const auto& [name, at] : {std::pair{abandoned, kNow - hours(3)}, std::pair{fresh, kNow - minutes(10)}}) {
    // Freshly created folders carry the real clock's time, which has no relation to kNow, so the
    // times are set explicitly, in whole seconds.
    const auto secs = floor<seconds>(at).time_since_epoch().count();
    struct timespec times[2] = {{secs, 0}, {secs, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir_.path() / name).c_str(), times, 0), 0);
  }

  // With since two hours back, the migration snapshot from one hour ago stays and the one from
  // five hours ago goes.
  auto report = run(14, 8, kNow - hours(2));
  ASSERT_TRUE(report);
  const auto reasons = kept(*report);
  EXPECT_EQ(reasons.at(restores[0]), RetentionReason::undo_point);
  EXPECT_EQ(reasons.at(restores[1]), RetentionReason::undo_point);
  EXPECT_FALSE(reasons.contains(restores[2]));
  EXPECT_EQ(reasons.at(imports[1]), RetentionReason::undo_point);
  EXPECT_FALSE(reasons.contains(imports[2]));
  EXPECT_EQ(reasons.at(this_run), RetentionReason::pre_migration_leftover);
  EXPECT_FALSE(reasons.contains(old_migration));
  EXPECT_EQ(reasons.at("stray.txt"), RetentionReason::unrecognized);
  EXPECT_EQ(reasons.at("incomplete-notes"), RetentionReason::unrecognized);
  // The fresh unfinished folder is absent here: it stays on disk without being listed. The folder
  // incomplete-notes is listed, as its remainder is no snapshot name.
  EXPECT_EQ(report->unrecognized, (std::vector<std::string>{"incomplete-notes", "stray.txt"}));
  EXPECT_FALSE(fs::exists(dir_.path() / abandoned));
  EXPECT_TRUE(fs::exists(dir_.path() / fresh));

  // A mirror keeps every undo point and leftover.
  make(kPreRestorePrefix, kNow - hours(7));
  make(kPreMigrationPrefix, kNow - hours(9));
  // Three pre-restore snapshots now exist, and both pre-migration ones are older than since, so a
  // run without the mirror flag would remove some of them.
  auto mirror = run(14, 8, kNow, true);
  ASSERT_TRUE(mirror);
  EXPECT_TRUE(mirror->removed.empty());
}

}  // namespace
}  // namespace quillory
