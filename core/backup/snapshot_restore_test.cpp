// Restore against real stores: the swap, the carried-over settings, the
// refusals that change nothing, and the rollback from the pre-restore copy.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "core/backup/backup_settings_ops.h"
#include "core/backup/backup_test_fixture.h"
#include "core/backup/snapshot_catalog.h"
#include "core/backup/snapshot_restore.h"
#include "core/backup/snapshot_taking.h"
#include "core/io/fsync_faults_test_support.h"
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

// A snapshot folder whose database the real steps brought to `version`,
// with one stack; answers an open connection to it.
Connection make_old_snapshot(const Store& store, const std::string& name, int version) {
  const fs::path folder = store_backups_dir(store) / name;
  fs::create_directories(folder);
  auto c = Connection::open((folder / "quillory.db").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(c);
  EXPECT_TRUE(store_migrate_to(*c, version));
  EXPECT_TRUE(c->execute_batch("INSERT INTO stacks (id, name, sort, sync, created_at, modified_at) VALUES ('s1', "
                               "'Notes', 0, 'drive', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')"));
  return std::move(*c);
}

// An old, sound snapshot of our own schema whose upgrade fails: a note
// without an id (which its table allows) that step 25 must give a place under
// a key that may not be empty.
void make_unopenable_snapshot(const Store& store) {
  auto c = make_old_snapshot(store, "quillory-20200101-000000", 24);
  ASSERT_TRUE(c.execute_batch("INSERT INTO notes (id, stack_id, manual_rank, created_at, modified_at, touched_at) "
                              "VALUES (NULL, 's1', 1, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', "
                              "'2026-01-01T00:00:00.000Z')"));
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

// A snapshot is only taken back when it is sound and its schema is exactly
// one this program made: a copy with anything planted or changed (SQL that
// would run inside the program's own statements once the copy is the store)
// is refused as damaged, and nothing changes.
TEST(SnapshotRestoreTest, RefusesWhatIsNoSoundSnapshotOfOurSchemaBeforeAnythingChanges) {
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

  const std::string planted[] = {
      "PRAGMA user_version = " + std::to_string(kSchemaVersion + 1) + ";",
      // An older version over today's tables: the last step changed data
      // only, so the one before it is the newest whose tables differ.
      "PRAGMA user_version = " + std::to_string(kSchemaVersion - 2) + ";",
      "CREATE TRIGGER planted AFTER INSERT ON bodies BEGIN UPDATE bodies SET html = '<p>planted</p>', "
      "plain_text = 'planted' WHERE note_id = new.note_id; END;",
      "CREATE VIEW planted AS SELECT id FROM notes;",
      "CREATE TABLE planted (x);",
      "CREATE INDEX planted ON notes(lower(id));",
      "DROP TRIGGER link_titles_seal;",
      // Changed SQL of our own objects: a DEFAULT and a CHECK that call a
      // function, and a trigger that does more than ours.
      "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = replace(sql, 'sort REAL NOT NULL DEFAULT 0', "
      "'sort REAL NOT NULL DEFAULT (random())') WHERE name = 'stacks';",
      "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = replace(sql, 'CHECK (view IN', "
      "'CHECK (length(hex(randomblob(9))) > 0 AND view IN') WHERE name = 'stacks';",
      "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = replace(sql, 'DELETE FROM link_title_refs', "
      "'DELETE FROM notes; DELETE FROM link_title_refs') WHERE name = 'link_titles_body_delete';",
  };
  struct Case {
    std::string id;
    ErrorCode code;
  };
  std::vector<Case> cases = {{"quillory-19990101-000000", ErrorCode::not_found},
                             {"stray.txt", ErrorCode::backup},
                             {"quillory-20200101-000000", ErrorCode::backup}};
  for (std::size_t i = 0; i < std::size(planted); ++i) {
    const std::string id = "quillory-202002" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + "-000000";
    fs::create_directories(backups / id);
    fs::copy_file(fs::path(snap->path) / "quillory.db", backups / id / "quillory.db");
    {
      auto copy = Connection::open((backups / id / "quillory.db").string(), SQLITE_OPEN_READWRITE);
      ASSERT_TRUE(copy);
      ASSERT_TRUE(copy->execute_batch(planted[i])) << planted[i];
    }
    ASSERT_TRUE(backup_integrity_ok(backups / id / "quillory.db").value_or(false)) << planted[i];
    cases.push_back({id, ErrorCode::backup});
  }

  for (const Case& c : cases) {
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
  auto schema = store_read(*reopened, [](Connection& c) {
    return core_result(query_rows(c, "SELECT name FROM sqlite_schema WHERE name = 'planted'", {}, rows::text0));
  });
  ASSERT_TRUE(schema);
  EXPECT_TRUE(schema->empty());
}

// Every path below `folder`, as it lies (links not followed).
std::set<std::string> tree_of(const fs::path& folder) {
  std::set<std::string> paths;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    paths.insert(fs::relative(it->path(), folder).string());
  }
  return paths;
}

// A snapshot is read as it lies. A link anywhere in it (the folder itself,
// its database, its pictures folder, a folder or picture below) would bring
// in whatever the link names, so the snapshot is refused as damaged before
// anything changes, and nothing reaches the live folder through the link.
TEST(SnapshotRestoreTest, RefusesASnapshotWithALinkAnywhereAndCopiesNothingThroughIt) {
  auto ts = TestStore::open();
  ASSERT_TRUE(ts);
  const fs::path db_path = ts->database_path();
  const fs::path backups = store_backups_dir(ts->store());
  const fs::path live_pictures = ts->store().data_dir() / "attachments";
  ASSERT_TRUE(add_note(ts->store(), "live"));
  add_picture(ts->store(), "a picture");
  auto snap = backup_snapshot_now(ts->store());
  ASSERT_TRUE(snap);
  const auto live_before = tree_of(live_pictures);

  TempDir outside;
  fs::create_directories(outside.path() / "sub" / "deeper");
  std::ofstream(outside.path() / "id_rsa") << "private key";
  std::ofstream(outside.path() / "sub" / "deeper" / "notes.txt") << "notes";
  const fs::path whole = outside.path() / "whole";  // a sound snapshot outside `backups`
  fs::copy(snap->path, whole, fs::copy_options::recursive);

  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
  };
  const Case cases[] = {
      {"pictures folder", [&](const fs::path& f) {
         fs::remove_all(f / "attachments");
         fs::create_directory_symlink(outside.path(), f / "attachments");
       }},
      {"folder below", [&](const fs::path& f) {
         fs::create_directories(f / "attachments");
         fs::create_directory_symlink(outside.path() / "sub", f / "attachments" / "sub");
       }},
      {"picture", [&](const fs::path& f) {
         fs::create_directories(f / "attachments" / "id");
         fs::create_symlink(outside.path() / "id_rsa", f / "attachments" / "id" / "id_rsa");
       }},
      {"database", [&](const fs::path& f) {
         fs::remove(f / "quillory.db");
         fs::create_symlink(whole / "quillory.db", f / "quillory.db");
       }},
      {"snapshot folder", [&](const fs::path& f) {
         fs::remove_all(f);
         fs::create_directory_symlink(whole, f);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string id = "quillory-20200101-00000" + std::to_string(++n);
    fs::copy(snap->path, backups / id, fs::copy_options::recursive);
    c.plant(backups / id);
    auto opened = store_open(db_path);
    ASSERT_TRUE(opened);
    auto refused = backup_restore(std::move(*opened), id);
    ASSERT_FALSE(refused) << c.what;
    EXPECT_EQ(refused.error().code(), ErrorCode::backup) << c.what;
  }
  EXPECT_EQ(tree_of(live_pictures), live_before);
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

// A folder flush that fails once the rename is done changes nothing on disk:
// the swapped-in file is live. A restore goes on from there (this PC's
// settings carried over), and so does a put-back after a snapshot that will
// not open (the restore's own failure answered, the original in place).
TEST(SnapshotRestoreTest, AFailedFolderFlushAfterTheRenameIsNoFailedSwap) {
  for (const bool opens : {true, false}) {
    SCOPED_TRACE(opens ? "restore" : "put-back");
    auto ts = TestStore::open();
    ASSERT_TRUE(ts);
    const fs::path db_path = ts->database_path();
    std::string id;
    if (opens) {
      ASSERT_TRUE(add_note(ts->store(), "old"));
      auto snap = backup_snapshot_now(ts->store());
      ASSERT_TRUE(snap);
      id = snap->id;
    } else {
      make_unopenable_snapshot(ts->store());
      id = "quillory-20200101-000000";
    }
    ASSERT_TRUE(add_note(ts->store(), "live"));
    BackupSettings mine;
    mine.keep_daily = 5;
    ASSERT_TRUE(backup_settings_set(ts->store(), mine));

    // Every flush of the data folder fails once another file has been the
    // database (the put-back's copy may get the first file's inode again).
    struct stat data_dir {}, before {};
    ASSERT_EQ(::stat(db_path.parent_path().c_str(), &data_dir), 0);
    ASSERT_EQ(::stat(db_path.c_str(), &before), 0);
    bool swapped = false;
    const testing::FsyncFaults faults([&](int fd) {
      struct stat folder {}, now {};
      if (::fstat(fd, &folder) != 0 || folder.st_ino != data_dir.st_ino || folder.st_dev != data_dir.st_dev) {
        return false;
      }
      swapped = swapped || (::fstatat(fd, db_path.filename().c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                            now.st_ino != before.st_ino);
      return swapped;
    });
    UnflushedFolders unflushed;
    auto outcome = backup_restore(std::move(ts->store()), id, &unflushed);
    // Each swap that went unflushed is told, with the folder it happened in.
    std::vector<std::string> told;
    for (const auto& u : unflushed) {
      EXPECT_EQ(u.folder, db_path.parent_path());
      EXPECT_FALSE(u.cause.empty());
      told.push_back(u.what);
    }
    std::vector<std::string> swaps{"the restored database went in"};
    if (!opens) swaps.emplace_back("the original database was put back");
    EXPECT_EQ(told, swaps);
    if (opens) {
      ASSERT_TRUE(outcome) << outcome.error().display();
      EXPECT_EQ(note_ids(outcome->store), (std::set<std::string>{"old"}));
      EXPECT_FALSE(outcome->warning) << *outcome->warning;
      EXPECT_EQ(backup_settings_read(outcome->store)->keep_daily, 5u);
    } else {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error().code(), ErrorCode::migration) << outcome.error().display();
      auto reopened = store_open(db_path);
      ASSERT_TRUE(reopened) << reopened.error().display();
      EXPECT_EQ(note_ids(*reopened), (std::set<std::string>{"live"}));
    }
  }
}

// A snapshot of an older schema holds what that version's steps made, and
// is taken back and brought up to date.
TEST(SnapshotRestoreTest, RestoresASnapshotOfAnOlderSchema) {
  for (const int version : {1, 12, 23}) {
    auto ts = TestStore::open();
    ASSERT_TRUE(ts);
    ASSERT_TRUE(add_note(ts->store(), "live"));
    {
      auto c = make_old_snapshot(ts->store(), "quillory-20200101-000000", version);
      ASSERT_TRUE(c.execute_batch("INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at) VALUES "
                                  "('old', 's1', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', "
                                  "'2026-01-01T00:00:00.000Z')"));
    }
    auto restored = backup_restore(std::move(ts->store()), "quillory-20200101-000000");
    ASSERT_TRUE(restored) << version << ": " << restored.error().display();
    EXPECT_EQ(note_ids(restored->store), (std::set<std::string>{"old"})) << version;
    auto upgraded = store_read(restored->store, [](Connection& c) { return schema_version(c); });
    EXPECT_EQ(upgraded.value_or(0), kSchemaVersion) << version;
  }
}

}  // namespace
}  // namespace quillory
