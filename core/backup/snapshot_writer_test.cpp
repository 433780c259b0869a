// The snapshot writer, finishing, listing and deleting against real stores.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/backup/backup_test_fixture.h"
#include "core/backup/snapshot_catalog.h"
#include "core/store/snapshots/snapshot_files.h"
#include "core/store/snapshots/snapshot_finish.h"
#include "core/store/snapshots/snapshot_listing.h"
#include "core/store/snapshots/snapshot_names.h"
#include "core/store/snapshots/snapshot_writer.h"
#include "core/store/store_open.h"
#include "core/store/sync_tables/sync_blob_copy.h"

namespace quillory {
namespace {

using namespace backup_test;
namespace fs = std::filesystem;
using std::chrono::sys_days;

// Drives the layer that writes snapshots, below any schedule or settings: a copy is written as a
// pending folder, finished under its final name, and then listed, deleted or copied elsewhere. The
// helpers join writing and finishing at a time the test picks, so whole names can be stated in
// advance. That time carries 345 milliseconds, which names drop but a snapshot's time keeps.
// Several tests plant strays, unfinished folders or links beside real snapshots to show what must
// be left alone. The last one changes the shared file retry rule and has to reset it.
const Timestamp kNoon = sys_days{std::chrono::year{2026} / 3 / 7} + std::chrono::hours{12} +
                        std::chrono::milliseconds{345};

// The guard lives until the return, so the connection stays locked for the whole copy and is free
// again before anything is finished. The last argument empties sync_blob in the copy alone; the
// live store keeps its rows.
Result<PendingSnapshot> write(const Store& store, std::string_view prefix, Timestamp t) {
  QUILLORY_TRY_ASSIGN(auto guard, store_lock_connection(store));
  return backup_snapshot_write(guard->handle(), store.data_dir(), store_backups_dir(store), prefix, t,
                               sync_blob_clear_in_copy);
}

// Finishing runs without the connection lock, which write has given up by the time it returns. If
// writing fails, its error is passed on and nothing is finished.
Result<Snapshot> take(const Store& store, std::string_view prefix, Timestamp t) {
  QUILLORY_TRY_ASSIGN(auto pending, write(store, prefix, t));
  return backup_snapshot_finish(pending);
}

TEST(SnapshotNamesTest, ParsesOnlyWellFormedNames) {
  // The kind counts only for names that should parse; the refused ones leave it value-initialized.
  struct Case {
    const char* name;
    bool ok;
    SnapshotKind kind;
  };
  // The first four cover each prefix, with 29 February accepted in the leap year 2024. Among the
  // refused, the shifted hyphen keeps the total length right, and the plus sign would pass a
  // number reader that allows signs, so neither length nor conversion alone is enough.
  for (const auto& c : std::initializer_list<Case>{
           {"quillory-20260307-120000", true, SnapshotKind::daily},
           {"pre-migration-20240229-235959", true, SnapshotKind::pre_migration},
           {"pre-restore-20260101-000000", true, SnapshotKind::pre_restore},
           {"pre-import-20260101-000000", true, SnapshotKind::pre_import},
           {"quillory-20261307-120000", false, {}},   // month 13
           {"quillory-20230229-120000", false, {}},   // no leap day
           {"quillory-20260307-240000", false, {}},   // hour 24
           {"quillory-20260307_120000", false, {}},   // separator
           {"quillory-2026030-7120000", false, {}},
           {"quillory-20260307-12000", false, {}},    // short
           {"Quillory-20260307-120000", false, {}},   // prefix case
           {"quillory-2026+307-120000", false, {}},
       }) {
    auto parsed = backup_snapshot_name_parse(c.name);
    EXPECT_EQ(parsed.has_value(), c.ok) << c.name;
    // Compared only when a parse was both expected and made, so a wrong outcome is reported once,
    // by the line above, and an empty result is not read.
    if (parsed && c.ok) EXPECT_EQ(parsed->kind, c.kind) << c.name;
  }
  // A stamp holds whole seconds, so 12:00:00.345 comes back as 12:00:00.
  auto t = backup_snapshot_name_parse("quillory-" + backup_snapshot_stamp(kNoon));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->time, std::chrono::floor<std::chrono::seconds>(kNoon));
}

TEST(SnapshotWriterTest, WritesAPrivateWholeCopyAndMovesTheNameOnPastTakenOnes) {
  auto ts = TestStore::open();
  ASSERT_TRUE(ts);
  const Store& store = ts->store();
  ASSERT_TRUE(add_note(store, "n1"));
  // Gives the copy a row to clear; without it the count of 0 below would prove nothing.
  ASSERT_TRUE(exec(store, "INSERT INTO sync_blob (stack_id, sha256) VALUES ('s1', ?1)", {std::string(64, 'a')}));
  // A leftover unfinished folder of the wanted name moves the name on too.
  fs::create_directories(store_backups_dir(store) / ("incomplete-quillory-" + backup_snapshot_stamp(kNoon)));

  // Both ask for 12:00:00. The unfinished folder blocks that second, so the first gets 12:00:01;
  // the second then finds that one taken too and gets 12:00:02.
  auto first = take(store, kDailyPrefix, kNoon);
  auto second = take(store, kDailyPrefix, kNoon);
  ASSERT_TRUE(first) << first.error().display();
  ASSERT_TRUE(second);
  EXPECT_EQ(first->id, "quillory-20260307-120001");
  EXPECT_EQ(second->id, "quillory-20260307-120002");
  EXPECT_EQ(first->taken_at, kNoon + std::chrono::seconds(1));  // the writer's milliseconds kept
  EXPECT_EQ(first->note_count, 1u);
  EXPECT_FALSE(first->warning);

  const fs::path folder = first->path;
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(folder / "quillory.db"), 0600u);
  EXPECT_EQ(names_in(folder), (std::set<std::string>{"quillory.db"}));  // no -wal, no -shm
  EXPECT_EQ(note_ids_in(folder / "quillory.db"), (std::set<std::string>{"n1"}));
  sqlite3* db = nullptr;
  // Opened with plain SQLite and read-only, past the store's own opening code, so the file is
  // examined as the writer left it.
  ASSERT_EQ(sqlite3_open_v2((folder / "quillory.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  auto count = snapshot_query_int(db, "SELECT count(*) FROM sync_blob");
  auto mode = snapshot_query_int(db, "SELECT count(*) FROM pragma_journal_mode WHERE journal_mode = 'delete'");
  sqlite3_close(db);
  EXPECT_EQ(*count, 0);
  EXPECT_EQ(*mode, 1);
  EXPECT_EQ(note_ids(store), (std::set<std::string>{"n1"}));  // the live store keeps its rows
}

TEST(SnapshotWriterTest, CarriesThePicturesTheFilterPicksAndCountsTheMissingOnes) {
  auto ts = TestStore::open();
  ASSERT_TRUE(ts);
  const Store& store = ts->store();
  // A picture outside sealed notes is carried even when nothing links to it, as here. One marked
  // as sealed is carried only while a note still shows it.
  const auto open_pic = add_picture(store, "plain picture");
  const auto shown = add_picture(store, "sealed and shown", true);
  const auto dropped = add_picture(store, "sealed, no longer shown", true);
  const auto unlinked_sealed = add_picture(store, "sealed, linked to nothing", true);
  const auto gone = add_picture(store, "row without a file", false, false);
  // The upper-case hash has a row but no file, so it is counted as an attachment and also reported
  // as not copied.
  const std::string upper(64, 'A');
  ASSERT_TRUE(exec(store, "INSERT INTO attachments (hash, mime, bytes, created_at) VALUES (?1, 'image/png', 5, 't')",
                   {upper}));
  ASSERT_TRUE(add_note(store, "shows", "[\"" + shown + "\"]"));
  ASSERT_TRUE(add_note(store, "forgot", "[]"));
  // Both sealed pictures get a link row, but the list of "forgot" is empty. The link row alone
  // therefore does not bring a sealed picture into the snapshot.
  ASSERT_TRUE(exec(store, "INSERT INTO note_attachments (note_id, hash) VALUES ('shows', ?1), ('forgot', ?2)",
                   {shown, dropped}));
  (void)unlinked_sealed;

  auto snap = take(store, kDailyPrefix, kNoon);
  ASSERT_TRUE(snap);
  const fs::path att = fs::path(snap->path) / "attachments";
  EXPECT_TRUE(fs::exists(backup_picture_path(att, open_pic)));
  EXPECT_TRUE(fs::exists(backup_picture_path(att, shown)));
  EXPECT_FALSE(fs::exists(backup_picture_path(att, dropped)));
  EXPECT_FALSE(fs::exists(backup_picture_path(att, unlinked_sealed)));
  EXPECT_EQ(snap->attachment_count, 4u);  // plain, shown, the fileless row, the upper-case one
  // The two are the row without a file and the upper-case one. Sealed pictures left out by the
  // filter are no failure and are not counted here.
  EXPECT_EQ(snap->warning, "2 picture(s) could not be copied into this snapshot; the rest of it is complete");
  EXPECT_EQ(mode_of(backup_picture_path(att, open_pic)), 0600u);

  // A database from before `in_sealed_note` carries every picture.
  ASSERT_TRUE(exec(store, "ALTER TABLE attachments DROP COLUMN in_sealed_note"));
  auto older = take(store, kDailyPrefix, kNoon + std::chrono::hours(1));
  ASSERT_TRUE(older);
  EXPECT_TRUE(fs::exists(backup_picture_path(fs::path(older->path) / "attachments", dropped)));
  // The four from before plus the two sealed pictures that were left out: without the column
  // nothing marks them, and carrying too much is better than losing a picture.
  EXPECT_EQ(older->attachment_count, 6u);
}

TEST(SnapshotListingTest, OrdersEntriesWarnsAboutStraysAndDeletesWithoutFollowingLinks) {
  auto ts = TestStore::open();
  ASSERT_TRUE(ts);
  const Store& store = ts->store();
  const fs::path backups = store_backups_dir(store);
  EXPECT_TRUE(backup_list_snapshots(store)->empty());
  ASSERT_TRUE(take(store, kPreImportPrefix, kNoon));
  ASSERT_TRUE(take(store, kDailyPrefix, kNoon));
  ASSERT_TRUE(take(store, kDailyPrefix, kNoon - std::chrono::hours(24)));
  std::ofstream(backups / "stray.txt") << "x";
  fs::create_directories(backups / "quillory-20261307-120000");
  fs::create_directories(backups / "incomplete-quillory-20260101-000000");

  auto listed = backup_list_snapshots(store);
  ASSERT_TRUE(listed);
  std::vector<std::string> ids;
  for (const auto& s : *listed) ids.push_back(s.id);
  // Names with a readable time come first, newest to oldest; those without one follow at the end.
  // The unfinished folder is not listed at all.
  EXPECT_EQ(ids, (std::vector<std::string>{"pre-import-20260307-120000", "quillory-20260307-120000",
                                           "quillory-20260306-120000", "quillory-20261307-120000", "stray.txt"}));
  const Snapshot& stray = listed->back();
  EXPECT_EQ(stray.kind, SnapshotKind::unrecognized);
  // The file holds one byte, yet a stray that is no folder is listed with 0.
  EXPECT_EQ(stray.bytes, 0u);
  EXPECT_EQ(stray.warning,
            "this is not a Quillory snapshot name, so retention never removes it; its database could not be read "
            "here; Restore checks it again before it replaces anything");

  // A snapshot folder holding a link: the link goes, what it points at stays.
  TempDir outside;
  std::ofstream(outside.path() / "keep.txt") << "mine";
  // The link points to a folder, so a removal that followed it would empty that folder as well.
  fs::create_directory_symlink(outside.path(), backups / "quillory-20260306-120000" / "link");
  EXPECT_TRUE(backup_delete_snapshot(store, "quillory-20260306-120000"));
  EXPECT_TRUE(fs::exists(outside.path() / "keep.txt"));
  EXPECT_TRUE(backup_delete_snapshot(store, "stray.txt"));
  // An id has to match a listed entry. The unfinished folder is not listed, and "../data" matches
  // no entry name, so both come back as not found and nothing outside the backups folder is
  // reached.
  EXPECT_EQ(backup_delete_snapshot(store, "incomplete-quillory-20260101-000000").error().code(), ErrorCode::not_found);
  EXPECT_EQ(backup_delete_snapshot(store, "../data").error().code(), ErrorCode::not_found);
  EXPECT_EQ(names_in(backups), (std::set<std::string>{"pre-import-20260307-120000", "quillory-20260307-120000",
                                                      "quillory-20261307-120000",
                                                      "incomplete-quillory-20260101-000000"}));
}

// Deleting a snapshot removes the entry that was found and nothing else: a
// folder beside it whose name is that entry's unfinished name keeps all it holds.
TEST(SnapshotListingTest, DeletingAnEntryLeavesItsNamesakeFoldersAlone) {
  auto ts = TestStore::open();
  ASSERT_TRUE(ts);
  const Store& store = ts->store();
  const fs::path backups = store_backups_dir(store);
  // One stray name and one well-formed name, each beside a folder called what the entry itself
  // would be called while unfinished. A removal that renames the entry first must not run into
  // that neighbour.
  for (const std::string name : {"foo", "incomplete-foo", "quillory-20260306-120000",
                                 "incomplete-quillory-20260306-120000"}) {
    fs::create_directories(backups / name / "sub");
    std::ofstream(backups / name / "sub" / "notes.txt") << name;
  }
  EXPECT_TRUE(backup_delete_snapshot(store, "foo"));
  EXPECT_TRUE(backup_delete_snapshot(store, "quillory-20260306-120000"));
  EXPECT_EQ(names_in(backups), (std::set<std::string>{"incomplete-foo", "incomplete-quillory-20260306-120000"}));
  // Each file holds the name of its own folder, so contents that were moved or mixed between
  // folders would show up too.
  for (const std::string name : {"incomplete-foo", "incomplete-quillory-20260306-120000"}) {
    std::ifstream in(backups / name / "sub" / "notes.txt");
    std::string held;
    std::getline(in, held);
    EXPECT_EQ(held, name);
  }
}

// Describing a snapshot and copying one to the mirror read it as it lies:
// a link to a database or to a whole snapshot elsewhere is not read through.
TEST(SnapshotListingTest, DescribesAndCopiesNothingThroughALink) {
  auto ts = TestStore::open();
  ASSERT_TRUE(ts);
  const Store& store = ts->store();
  const fs::path backups = store_backups_dir(store);
  ASSERT_TRUE(add_note(store, "n1"));
  auto snap = take(store, kDailyPrefix, kNoon);
  ASSERT_TRUE(snap);
  TempDir outside;
  // A complete snapshot with one note, kept outside the backups folder. Reading through a link to
  // it would give a note count of 1 and some bytes, so the zeros below show that no link was
  // followed.
  const fs::path whole = outside.path() / "whole";
  fs::copy(snap->path, whole, fs::copy_options::recursive);
  fs::create_directories(outside.path() / "sub" / "deeper");
  std::ofstream(outside.path() / "sub" / "deeper" / "notes.txt") << "notes";
  fs::create_directories(backups / "quillory-20200101-000000");
  fs::create_symlink(whole / "quillory.db", backups / "quillory-20200101-000000" / "quillory.db");
  fs::create_directory_symlink(whole, backups / "quillory-20200102-000000");

  auto listed = backup_list_snapshots(store);
  ASSERT_TRUE(listed);
  for (const Snapshot& s : *listed) {
    // The real snapshot is skipped, which leaves the folder whose database is a link and the entry
    // that is itself a link.
    if (s.id == snap->id) continue;
    EXPECT_EQ(s.note_count, 0u) << s.id;
    EXPECT_EQ(s.bytes, 0u) << s.id;
    EXPECT_TRUE(s.warning && s.warning->ends_with("Restore checks it again before it replaces anything")) << s.id;
  }

  fs::create_directories(fs::path(snap->path) / "attachments");
  fs::create_directory_symlink(outside.path() / "sub", fs::path(snap->path) / "attachments" / "sub");
  const fs::path mirror = outside.path() / "mirror";
  // The first source is a real folder with a link deep inside, the second is a link itself. Both
  // have to fail with a backup error; leaving the link out silently would pass off a partial copy
  // as whole.
  for (const fs::path& source : {fs::path(snap->path), backups / "quillory-20200102-000000"}) {
    auto copied = backup_copy_tree(source, mirror / source.filename());
    ASSERT_FALSE(copied) << source;
    EXPECT_EQ(copied.error().code(), ErrorCode::backup) << source;
  }
  EXPECT_FALSE(fs::exists(mirror / snap->id / "attachments" / "sub" / "deeper" / "notes.txt"));
  EXPECT_FALSE(fs::exists(mirror / "quillory-20200102-000000" / "quillory.db"));
}

TEST(SnapshotWriterTest, OpeningClearsWhatACutShortRemovalOrRestoreLeft) {
  auto ts = TestStore::open();
  ASSERT_TRUE(ts);
  const fs::path backups = store_backups_dir(ts->store());
  const fs::path db = ts->database_path();
  // Closed first, so that opening it again below runs the clearing of a fresh start. Both paths
  // are taken beforehand, while the store is still open.
  ts->close();
  // A pre-upgrade copy being discarded is renamed first: a kill before its
  // last rmdir leaves only this unfinished, never-listed folder.
  fs::create_directories(backups / "incomplete-pre-migration-20200101-000000");
  // A restore that was cut short leaves its staged copy beside the database under this suffix.
  std::ofstream(db.string() + ".restoring") << "a staged copy";
  auto reopened = store_open(db);
  ASSERT_TRUE(reopened);
  EXPECT_TRUE(names_in(backups).empty());
  EXPECT_FALSE(fs::exists(db.string() + ".restoring"));
}

TEST(SnapshotFilesTest, RetriesOnlyWhatTheRuleCallsPassingAndAtMostTenTimes) {
  std::vector<std::chrono::milliseconds> waits;
  // The first function decides which error numbers may pass by themselves, the second receives
  // each wait. Here it only records them, so the test does not sleep.
  backup_set_file_retry_rule({[](int err) { return err == EBUSY; }, [&](auto ms) { waits.push_back(ms); }});
  int calls = 0;
  // Four calls fail with EBUSY and the fifth succeeds, so success ends the retries at once.
  EXPECT_TRUE(backup_with_retry([&] { return ++calls < 5 ? EBUSY : 0; }));
  EXPECT_EQ(calls, 5);
  calls = 0;
  auto never = backup_with_retry([&] { return ++calls, EBUSY; });
  EXPECT_EQ(never.error().code(), ErrorCode::io);
  // The first call and ten retries make 11; the last error is then returned as an io error.
  EXPECT_EQ(calls, 11);
  EXPECT_EQ(waits.back(), std::chrono::milliseconds(250));
  calls = 0;
  EXPECT_FALSE(backup_with_retry([&] { return ++calls, EACCES; }));
  // EACCES does not pass by itself under this rule, so it fails on the first call without a wait.
  EXPECT_EQ(calls, 1);
  // The rule outlives the test, and its second function refers to the local list of waits, so it
  // has to be reset before that list is gone.
  backup_set_file_retry_rule({});
}

}  // namespace
}  // namespace quillory
