// Settings, taking snapshots, the daily check, the mirror copy and the
// replacement after a seal, against real stores.
#include <gtest/gtest.h>

#include "core/backup/backup_settings_ops.h"
#include "core/backup/backup_test_fixture.h"
#include "core/backup/snapshot_catalog.h"
#include "core/backup/snapshot_taking.h"
#include "core/store/snapshots/snapshot_names.h"

namespace quillory {
namespace {

using namespace backup_test;
namespace fs = std::filesystem;
using std::chrono::milliseconds, std::chrono::minutes, std::chrono::hours, std::chrono::days,
      std::chrono::sys_seconds, std::chrono::floor;

// Runs the backup settings, the naming of the mirror sub-folder and the taking of snapshots on
// real folders and databases. Settings are stored first and then steer the snapshot calls: the
// mirror folder decides whether a daily snapshot is copied, the schedule whether the daily check
// acts, and the recorded day whether it has acted already. Results are checked in the returned
// values and by reading the folders and copied databases. The daily check gets its local time from
// the test, while the seal test follows the real clock and has to wait for it.
TEST(BackupSettingsOpsTest, ClampsKeepsTheMirrorAndTrimsIt) {
  auto ts = TestStore::open();
  ASSERT_TRUE(ts);
  const Store& store = ts->store();
  EXPECT_EQ(*backup_settings_read(store), BackupSettings{});
  // The JSON stops right after a colon and cannot be parsed; the read still has to succeed, as its
  // result is dereferenced without a check.
  ASSERT_TRUE(exec(store, "INSERT INTO settings (key, json) VALUES ('backups', '{\"keepDaily\":')"));
  EXPECT_EQ(*backup_settings_read(store), BackupSettings{});  // damaged: the defaults

  // The path is wrapped in spaces, a no-break space and a tab, so the trimming has to know Unicode
  // white space; the space inside the path stays.
  auto mirrored = backup_settings_update(store, "  \u00a0/mnt/other drive/backups \t");
  ASSERT_TRUE(mirrored);
  EXPECT_EQ(mirrored->mirror_folder, "/mnt/other drive/backups");
  BackupSettings page;
  // Every field is set to something the store must not take over as it is: 0 is raised to 1, 1000
  // is lowered to 366, and the mirror folder and the snapshot day are ignored. Only the schedule
  // passes unchanged.
  page.keep_daily = 0;
  page.keep_weekly = 1000;
  page.schedule = BackupSchedule::off;
  page.mirror_folder = "/elsewhere";
  page.last_snapshot_day = "1999-01-01";
  auto saved = backup_settings_set(store, page);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->keep_daily, 1u);
  EXPECT_EQ(saved->keep_weekly, 366u);
  EXPECT_EQ(saved->schedule, BackupSchedule::off);
  EXPECT_EQ(saved->mirror_folder, "/mnt/other drive/backups");
  EXPECT_FALSE(saved->last_snapshot_day);
  // Text that is blank after trimming clears the mirror folder instead of storing an empty path.
  EXPECT_FALSE(backup_settings_update(store, "   ")->mirror_folder);
}

TEST(BackupSettingsOpsTest, NamesTheMirrorSubFolderByComputerAndDataFolder) {
  // Letters outside ASCII, spaces and signs fall out. When nothing is left, or there is no
  // computer name, "PC" stands in.
  EXPECT_EQ(backup_computer_part("B\u00fcro PC 2"), "BroPC2");
  EXPECT_EQ(backup_computer_part("\u00e9\u00e9 ~"), "PC");
  EXPECT_EQ(backup_computer_part(std::nullopt), "PC");
  TempDir tmp;
  fs::create_directories(tmp.path() / "Notes");
  fs::create_directories(tmp.path() / "notes");
  fs::create_directory_symlink(tmp.path() / "Notes", tmp.path() / "link");
  const auto a = backup_mirror_folder_name(tmp.path() / "Notes", "/m").filename().string();
  EXPECT_EQ(a, backup_mirror_folder_name(tmp.path() / "link", "/m").filename().string());  // one folder, one name
  EXPECT_NE(a, backup_mirror_folder_name(tmp.path() / "notes", "/m").filename().string());  // case tells apart
  EXPECT_TRUE(a.starts_with("Quillory " + backup_computer_part(backup_host_name()) + " ")) << a;
  // The two spaces in the literal stand before and after the computer part. The last 8 characters
  // are what tells data folders apart: for "BroPC2" the whole name has 10 + 6 + 8 = 24.
  EXPECT_EQ(a.size(), std::string("Quillory  ").size() + backup_computer_part(backup_host_name()).size() + 8);
}

TEST(SnapshotTakingTest, DailyCheckTakesOnePerLocalDayAndNowIgnoresTheSchedule) {
  auto ts = TestStore::open();
  ASSERT_TRUE(ts);
  const Store& store = ts->store();
  // 23:30 at UTC+2 on the 7th, then 00:10 on the 8th: the same UTC day.
  DateTime late = time_from_timestamp(time_now_ms(), hours(2));
  const auto local_day = floor<days>(late.local_seconds());
  // 23:30 local less the offset of two hours is 21:30 UTC. Forty minutes later it is 22:10 UTC but
  // 00:10 local, so a check that went by the UTC day would miss the change.
  late.utc = sys_seconds{(local_day + hours(23) + minutes(30)).time_since_epoch() - hours(2)};
  DateTime after_midnight = late;
  after_midnight.utc += minutes(40);

  auto first = backup_daily_check(store, late);
  ASSERT_TRUE(first) << first.error().display();
  ASSERT_TRUE(*first);
  EXPECT_EQ((*first)->kind, SnapshotKind::daily);
  // The star takes off the Result, so this expects a success that holds no snapshot, not an error.
  EXPECT_FALSE(*backup_daily_check(store, late));
  EXPECT_EQ(backup_settings_read(store)->last_snapshot_day, backup_local_day(late));
  auto next = backup_daily_check(store, after_midnight);
  ASSERT_TRUE(next && *next);
  EXPECT_EQ(backup_settings_read(store)->last_snapshot_day, backup_local_day(after_midnight));
  EXPECT_NE(backup_local_day(late), backup_local_day(after_midnight));

  BackupSettings off;
  off.schedule = BackupSchedule::off;
  ASSERT_TRUE(backup_settings_set(store, off));
  // Moved a day on, so that the day already recorded cannot be why nothing is taken; only the
  // schedule is left to stop it.
  after_midnight.utc += days(1);
  EXPECT_FALSE(*backup_daily_check(store, after_midnight));
  auto now = backup_snapshot_now(store);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->kind, SnapshotKind::daily);
  EXPECT_NE(backup_settings_read(store)->last_snapshot_day, backup_local_day(after_midnight));
}

TEST(SnapshotTakingTest, DailySnapshotsGoToTheMirrorAndAMissingMirrorIsAWarning) {
  auto ts = TestStore::open();
  ASSERT_TRUE(ts);
  const Store& store = ts->store();
  ASSERT_TRUE(add_note(store, "n1"));
  const auto pic = add_picture(store, "picture bytes");
  TempDir mirror;
  ASSERT_TRUE(backup_settings_update(store, mirror.path().string()));

  auto snap = backup_snapshot_now(store);
  ASSERT_TRUE(snap);
  EXPECT_FALSE(snap->warning);
  const auto sub = backup_mirror_folder_name(store.data_dir(), mirror.path());
  // Comparing the exact set also shows that no "incomplete-" folder is left after the rename.
  EXPECT_EQ(names_in(sub), (std::set<std::string>{snap->id}));
  EXPECT_EQ(mode_of(sub), 0700u);
  EXPECT_EQ(note_ids_in(sub / snap->id / "quillory.db"), (std::set<std::string>{"n1"}));
  EXPECT_TRUE(fs::exists(sub / snap->id / "attachments" / pic.substr(0, 2) / pic));

  // A pre-import snapshot stays out of the mirror.
  BackupSettings settings = *backup_settings_read(store);
  ASSERT_TRUE(backup_snapshot_take(store, settings, kPreImportPrefix));
  EXPECT_EQ(names_in(sub).size(), 1u);

  // The mirror drive is gone: the snapshot stands, with the reason, and no
  // local folder takes the drive's place.
  ASSERT_TRUE(backup_settings_update(store, (mirror.path() / "unplugged").string()));
  auto warned = backup_snapshot_now(store);
  ASSERT_TRUE(warned);
  EXPECT_EQ(warned->warning, "could not copy to the mirror folder: A file Quillory needs is missing.");
  // The parent folder exists, so creating the missing one would have worked. It must not happen,
  // or copies would land on the local disk in place of the drive.
  EXPECT_FALSE(fs::exists(mirror.path() / "unplugged"));
}

TEST(SnapshotTakingTest, ASealReplacesTheLastDaysSnapshotsHereAndInTheMirror) {
  auto ts = TestStore::open();
  ASSERT_TRUE(ts);
  const Store& store = ts->store();
  EXPECT_FALSE(*backup_replace_recent(store));  // nothing of the last day: nothing taken
  EXPECT_TRUE(backup_list_snapshots(store)->empty());

  TempDir mirror;
  ASSERT_TRUE(backup_settings_update(store, mirror.path().string()));
  ASSERT_TRUE(add_note(store, "before"));
  auto daily = backup_snapshot_now(store);
  ASSERT_TRUE(daily);
  ASSERT_TRUE(backup_snapshot_take(store, *backup_settings_read(store), kPreImportPrefix));
  const auto old_stamp = time_now_ms() - days(3);
  // The folder is empty and was made just now; only its name puts it three days back, outside the
  // 86,400 seconds, so the replacement has to leave it.
  fs::create_directories(store_backups_dir(store) / (std::string(kDailyPrefix) + backup_snapshot_stamp(old_stamp)));
  // Name stamps count whole seconds, and 1,100 ms is sure to reach the next one.
  std::this_thread::sleep_for(milliseconds(1100));  // the new snapshot gets a later name

  ASSERT_TRUE(add_note(store, "sealed"));
  auto replaced = backup_replace_recent(store);
  ASSERT_TRUE(replaced && *replaced);
  std::set<std::string> ids;
  const auto listed = backup_list_snapshots(store);
  for (const auto& s : *listed) ids.insert(s.id);
  EXPECT_EQ(ids, (std::set<std::string>{(*replaced)->id,
                                        std::string(kDailyPrefix) + backup_snapshot_stamp(old_stamp)}));
  // Both notes being there shows that the replacement is a fresh copy of the store, not the
  // earlier snapshot under a new name.
  EXPECT_EQ(note_ids_in(fs::path((*replaced)->path) / "quillory.db"), (std::set<std::string>{"before", "sealed"}));
  const auto sub = backup_mirror_folder_name(store.data_dir(), mirror.path());
  EXPECT_EQ(names_in(sub), (std::set<std::string>{(*replaced)->id}));
}

}  // namespace
}  // namespace quillory
