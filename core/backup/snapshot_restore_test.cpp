// Restore against real stores: the swap, the carried-over settings, the
// refusals that change nothing, and the rollback from the pre-restore copy.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/backup/backup_settings_ops.h"
#include "core/backup/backup_test_fixture.h"
#include "core/backup/snapshot_catalog.h"
#include "core/backup/snapshot_restore.h"
#include "core/backup/snapshot_taking.h"
#include "core/settings/general_settings.h"
#include "core/store/migrations.h"
#include "core/store/snapshots/snapshot_names.h"
#include "core/store/store_open.h"

namespace quillory {
namespace {

using namespace backup_test;
namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> kinds_listed(const Store& store, SnapshotKind kind) {
  std::vector<std::string> ids;
  const auto listed = backup_list_snapshots(store);
  for (const auto& s : *listed) {
    if (s.kind == kind) ids.push_back(s.id);
  }
  return ids;
}

// An old, sound snapshot whose upgrade fails (a table in the way of a step).
void make_unopenable_snapshot(const Store& store) {
  const fs::path old = store_backups_dir(store) / "quillory-20200101-000000";
  fs::create_directories(old);
  auto c = Connection::open((old / "quillory.db").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(c);
  ASSERT_TRUE(store_migrate_to(*c, 9));
  ASSERT_TRUE(c->execute_batch("CREATE TABLE sync_clock (x)"));
}

TEST(SnapshotRestoreTest, SwapsInTheSnapshotAndKeepsThisPcsSettings) {
  auto ts = TestStore::open();
  ASSERT_TRUE(ts);
  Store& store = ts->store();
  ASSERT_TRUE(add_note(store, "old"));
  const auto kept_pic = add_picture(store, "picture kept as it is");
  const auto damaged_pic = add_picture(store, "picture damaged later");
  const auto deleted_pic = add_picture(store, "picture deleted later");
  auto snap = backup_snapshot_now(store);
  ASSERT_TRUE(snap);

  ASSERT_TRUE(add_note(store, "new"));
  BackupSettings mine;
  mine.keep_daily = 5;
  ASSERT_TRUE(backup_settings_set(store, mine));
  GeneralSettingsPatch claude;
  claude.claude_connection = true;
  ASSERT_TRUE(general_settings_set(store, claude));
  const auto att = store.data_dir() / "attachments";
  std::ofstream(att / damaged_pic.substr(0, 2) / damaged_pic, std::ios::binary) << "garbage";
  fs::remove(att / deleted_pic.substr(0, 2) / deleted_pic);
  struct stat before {};
  ASSERT_EQ(::stat((att / kept_pic.substr(0, 2) / kept_pic).c_str(), &before), 0);

  auto outcome = backup_restore(std::move(store), snap->id);
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_EQ(note_ids(outcome->store), (std::set<std::string>{"old"}));
  EXPECT_EQ(outcome->snapshot.id, snap->id);
  EXPECT_EQ(outcome->pre_restore.kind, SnapshotKind::pre_restore);
  EXPECT_EQ(note_ids_in(fs::path(outcome->pre_restore.path) / "quillory.db"), (std::set<std::string>{"old", "new"}));
  EXPECT_FALSE(outcome->warning) << *outcome->warning;
  EXPECT_EQ(backup_settings_read(outcome->store)->keep_daily, 5u);
  EXPECT_TRUE(general_settings_get(outcome->store)->claude_connection);
  EXPECT_EQ(read_file(att / damaged_pic.substr(0, 2) / damaged_pic), "picture damaged later");
  EXPECT_EQ(read_file(att / deleted_pic.substr(0, 2) / deleted_pic), "picture deleted later");
  struct stat after {};
  ASSERT_EQ(::stat((att / kept_pic.substr(0, 2) / kept_pic).c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // a matching picture is left alone
  EXPECT_FALSE(fs::exists(outcome->store.database_path().string() + ".restoring"));

  // The restore can be undone from its pre-restore snapshot.
  auto undone = backup_restore(std::move(outcome->store), outcome->pre_restore.id);
  ASSERT_TRUE(undone) << undone.error().display();
  EXPECT_EQ(note_ids(undone->store), (std::set<std::string>{"old", "new"}));
}

TEST(SnapshotRestoreTest, RefusesWhatIsNoSoundSnapshotBeforeAnythingChanges) {
  auto ts = TestStore::open();
  ASSERT_TRUE(ts);
  const fs::path db_path = ts->database_path();
  const fs::path backups = store_backups_dir(ts->store());
  ASSERT_TRUE(add_note(ts->store(), "live"));
  auto snap = backup_snapshot_now(ts->store());
  ASSERT_TRUE(snap);
  std::ofstream(backups / "stray.txt") << "x";
  fs::create_directories(backups / "quillory-20200101-000000");
  std::ofstream(backups / "quillory-20200101-000000" / "quillory.db") << std::string(8192, 'z');
  fs::create_directories(backups / "quillory-20200102-000000");
  fs::copy_file(fs::path(snap->path) / "quillory.db", backups / "quillory-20200102-000000" / "quillory.db");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((backups / "quillory-20200102-000000" / "quillory.db").c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, ("PRAGMA user_version = " + std::to_string(kSchemaVersion + 1)).c_str(), nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
  }

  struct Case {
    const char* id;
    ErrorCode code;
  };
  for (const auto& c : std::initializer_list<Case>{{"quillory-19990101-000000", ErrorCode::not_found},
                                                  {"stray.txt", ErrorCode::backup},
                                                  {"quillory-20200101-000000", ErrorCode::backup},
                                                  {"quillory-20200102-000000", ErrorCode::backup}}) {
    auto opened = store_open(db_path);
    ASSERT_TRUE(opened);
    auto refused = backup_restore(std::move(*opened), c.id);
    ASSERT_FALSE(refused) << c.id;
    EXPECT_EQ(refused.error().code(), c.code) << c.id;
  }
  auto reopened = store_open(db_path);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(note_ids(*reopened), (std::set<std::string>{"live"}));
  EXPECT_TRUE(kinds_listed(*reopened, SnapshotKind::pre_restore).empty());
}

TEST(SnapshotRestoreTest, ASnapshotThatWillNotOpenIsRolledBackFromThePreRestoreCopy) {
  auto ts = TestStore::open();
  ASSERT_TRUE(ts);
  const fs::path db_path = ts->database_path();
  ASSERT_TRUE(add_note(ts->store(), "live"));
  make_unopenable_snapshot(ts->store());
  std::ofstream(db_path.string() + ".restoring") << "left by a cut-short restore";

  auto failed = backup_restore(std::move(ts->store()), "quillory-20200101-000000");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), ErrorCode::migration);
  auto reopened = store_open(db_path);
  ASSERT_TRUE(reopened) << reopened.error().display();
  EXPECT_EQ(note_ids(*reopened), (std::set<std::string>{"live"}));
  EXPECT_EQ(kinds_listed(*reopened, SnapshotKind::pre_restore).size(), 1u);
  EXPECT_FALSE(fs::exists(db_path.string() + ".restoring"));
}

// Set while a test wants the put-back to fail: the first connection to the
// live database after the swap puts a folder where the staged copy goes.
fs::path g_live;
int block_put_back(sqlite3* db, char**, const sqlite3_api_routines*) {
  const char* name = sqlite3_db_filename(db, "main");
  if (name != nullptr && !g_live.empty() && fs::path(name) == g_live) {
    fs::create_directories(g_live.string() + ".restoring/in-the-way");
  }
  return SQLITE_OK;
}

TEST(SnapshotRestoreTest, APutBackThatFailsNamesThePreRestoreFolder) {
  auto ts = TestStore::open();
  ASSERT_TRUE(ts);
  ASSERT_TRUE(add_note(ts->store(), "live"));
  make_unopenable_snapshot(ts->store());
  g_live = ts->database_path();
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(block_put_back));
  auto failed = backup_restore(std::move(ts->store()), "quillory-20200101-000000");
  sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(block_put_back));
  g_live.clear();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), ErrorCode::restore_not_rolled_back);
  ASSERT_TRUE(failed.error().path());
  const fs::path kept = *failed.error().path();
  EXPECT_TRUE(kept.filename().string().starts_with("pre-restore-")) << kept;
  EXPECT_EQ(note_ids_in(kept / "quillory.db"), (std::set<std::string>{"live"}));
  EXPECT_TRUE(failed.error().detail().starts_with("putting the original back failed: ")) << failed.error().detail();
}

}  // namespace
}  // namespace quillory
