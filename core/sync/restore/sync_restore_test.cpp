// This PC's sync state across a restore: snapshot, strip, write-back.
#include "core/sync/restore/sync_restore.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "core/store/clock.h"
#include "core/store/query.h"
#include "core/store/row_queries.h"
#include "core/store/store_open.h"
#include "core/store/test_store.h"

namespace quillory {
namespace {

constexpr const char* kSynced = "01HZZZZZZZZZZZZZZZZZZZZZS1";
constexpr const char* kLater = "01HZZZZZZZZZZZZZZZZZZZZZS2";   // made after the backup
constexpr const char* kOldOnly = "01HZZZZZZZZZZZZZZZZZZZZZS3";  // deleted before the restore
constexpr const char* kNote = "01HZZZZZZZZZZZZZZZZZZZZZN1";
// As long as a SHA-256 digest written in hex.
const std::string kHash(64, 'a');

Status run(const Store& s, std::string_view sql, Params p = {}) {
  return store_write(s, [&](Connection& c) { return exec(c, sql, p); });
}
// A missing row and an SQL NULL both come back as nullopt. A failed read does too, but it also
// fails the test.
std::optional<std::string> text(const Store& s, std::string_view sql, Params p = {}) {
  auto r = store_read(s, [&](Connection& c) { return absent_if_no_row(query_row(c, sql, p, rows::opt_text0)); });
  EXPECT_TRUE(r) << r.error().display();
  return r && *r ? **r : std::nullopt;
}
std::int64_t count(const Store& s, std::string_view sql, Params p = {}) {
  auto r = store_read(s, [&](Connection& c) { return core_result(query_row(c, sql, p, rows::i64_0)); });
  EXPECT_TRUE(r) << r.error().display();
  // No count can be -1, so a failed read cannot pass for an expected number.
  return r ? *r : -1;
}

// The id serves as the name too, since ?1 is bound to both columns.
void add_stack(const Store& s, const char* id, const char* sync) {
  ASSERT_TRUE(run(s, "INSERT INTO stacks (id, name, sync, created_at, modified_at) VALUES (?1, ?1, ?2, "
                     "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
                  {id, sync}));
}

// Follows one PC through a whole restore: a backup is made, the live store moves on, a snapshot is
// taken, the copy is stripped and put in place, and the snapshot is written back. The checks at
// the end tell apart what comes from the backup, what from the snapshot, and what neither may
// bring back.
TEST(SyncRestore, SnapshotStripAndWriteBackKeepThisPcsPlace) {
  auto ts = TestStore::open();
  ASSERT_TRUE(ts);
  Store& live = ts->store();
  add_stack(live, kSynced, "drive");
  add_stack(live, kOldOnly, "off");
  ASSERT_TRUE(run(live, "INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at) VALUES (?1, ?2, "
                        "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
                  {kNote, kSynced}));

  // The backup, made now: a copy of the database file.
  const auto backup = ts->root() / "backup.db";
  // VACUUM INTO writes the whole database to a new file, including changes that are still in the
  // write-ahead log, which a plain copy of the main file could miss.
  ASSERT_TRUE(store_read(live, [&](Connection& c) { return exec(c, "VACUUM INTO ?1", {backup.string()}); }));

  // Life goes on before the restore.
  ASSERT_TRUE(run(live, "DELETE FROM stacks WHERE id = ?1", {kOldOnly}));
  add_stack(live, kLater, "onedrive");
  // The synced stack gets a position and a recover word that differ from what is expected later: 7
  // must come back, while 'rejoin' must give way to 'catch_up'.
  ASSERT_TRUE(run(live, "INSERT INTO sync_stack (stack_id, provider, head_seq, recover) VALUES (?1, 'drive', 7, 'rejoin'), (?2, 'onedrive', 2, NULL)",
                  {kSynced, kLater}));
  ASSERT_TRUE(run(live, "INSERT INTO sync_note (stack_id, note_id, base, local_hash, file_ref) VALUES (?1, ?2, '{}', NULL, ?3)",
                  {kLater, kNote, R"({"seq":1,"vv":{},"plain":true})"}));
  // Both stacks hold the same hash, but only one of them exists in the backup, so one of these two
  // rows is expected after the restore.
  ASSERT_TRUE(run(live, "INSERT INTO sync_blob (stack_id, sha256, take_off) VALUES (?1, ?3, 1), (?2, ?3, 1)", {kSynced, kLater, kHash}));
  ASSERT_TRUE(run(live, "INSERT INTO settings (key, json) VALUES ('machine_tag', '\"tag\"'), ('device_name', '\"Desk\"')"));
  // The row with fields 0 is the re-write marker. The one with 511 is an ordinary change, which
  // must not return after the restore.
  ASSERT_TRUE(run(live, "INSERT INTO change_log (note_id, stack_id, op, fields, modified_at, device_id) VALUES (?1, ?2, 'upsert', 0, '2026-01-02T00:00:00.000Z', 'x'), (?1, ?2, 'upsert', 511, '2026-01-02T00:00:00.000Z', 'x')",
                  {kNote, kSynced}));
  // This time is the start of the year 2100, ahead of what the reopened store can have on its
  // clock, so the write-back has to move the clock forward to it.
  ASSERT_TRUE(store_write(live, [](Connection& c) { return clock_save(c, Timestamp{std::chrono::milliseconds{4'102'444'800'000}}); }));
  const std::string device = live.device_id();

  // The snapshot has to be read while the live store is still open, because the file copy below
  // replaces that store's contents.
  auto snap = sync_pending_summary_read(live, device);
  ASSERT_TRUE(snap) << snap.error().display();
  EXPECT_EQ(snap->settings.size(), 5U);
  EXPECT_EQ(snap->change_rows.size(), 1U);  // only the re-write marker
  ASSERT_EQ(snap->tables.size(), 5U);
  EXPECT_EQ(snap->tables[0].size(), 2U);

  // The restore: the copy is stripped, then becomes the store.
  const auto db = ts->database_path();
  // The store lets go of its database before the file is overwritten.
  ts->close();
  ASSERT_TRUE(sync_forget_on_restore(backup));
  std::filesystem::copy_file(backup, db, std::filesystem::copy_options::overwrite_existing);
  // The log and shared-memory files belong to the replaced database. SQLite could otherwise apply
  // the old log to the new file. Removing a file that is not there is no error.
  std::filesystem::remove(db.string() + "-wal");
  std::filesystem::remove(db.string() + "-shm");
  auto reopened = store_open(db);
  ASSERT_TRUE(reopened) << reopened.error().display();
  Store& restored = *reopened;
  EXPECT_NE(restored.device_id(), device);  // the copy had no id: a new one was made

  ASSERT_TRUE(sync_reset_after_restore(restored, *snap));
  EXPECT_EQ(restored.device_id(), device);
  EXPECT_EQ(text(restored, "SELECT json FROM settings WHERE key = 'device_id'"), "\"" + device + "\"");
  EXPECT_EQ(text(restored, "SELECT json FROM settings WHERE key = 'device_name'"), "\"Desk\"");
  // sync_vault was never set, so the snapshot records it as absent and no row may appear.
  EXPECT_FALSE(text(restored, "SELECT json FROM settings WHERE key = 'sync_vault'"));
  EXPECT_EQ(text(restored, "SELECT sync FROM stacks WHERE id = ?1", {kSynced}), "drive");
  // The backup brings this stack back although it was deleted later. The snapshot has no mode for
  // it, so it ends up off.
  EXPECT_EQ(text(restored, "SELECT sync FROM stacks WHERE id = ?1", {kOldOnly}), "off");
  EXPECT_EQ(count(restored, "SELECT count(*) FROM sync_stack"), 1);  // kLater is not in the backup
  EXPECT_EQ(count(restored, "SELECT count(*) FROM sync_stack WHERE recover = 'catch_up'"), 1);
  EXPECT_EQ(count(restored, "SELECT head_seq FROM sync_stack"), 7);
  EXPECT_EQ(count(restored, "SELECT count(*) FROM sync_note"), 1);  // its rows come back regardless
  EXPECT_EQ(count(restored, "SELECT count(*) FROM sync_blob"), 1);
  EXPECT_EQ(count(restored, "SELECT count(*) FROM change_log WHERE fields = 0"), 1);
  // No note here has a vault entry, so the sealed-note step adds no body change either.
  EXPECT_EQ(count(restored, "SELECT count(*) FROM change_log WHERE fields <> 0"), 0);
  auto clock = store_read(restored, [](Connection& c) { return clock_load(c); });
  EXPECT_EQ(**clock, Timestamp{std::chrono::milliseconds{4'102'444'800'000}});
}

// Strips a database whose only table is settings. The missing sync tables must be passed over
// without an error that would undo the removal of the identity.
TEST(SyncRestore, ForgetOnACopyWithoutSyncTablesOnlyDropsTheIdentity) {
  TempDir dir;
  const auto path = dir.path() / "old.db";
  {
    auto conn = Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->execute_batch("CREATE TABLE settings (key TEXT PRIMARY KEY, json TEXT); INSERT INTO settings "
                                    "VALUES ('device_id', '\"x\"'), ('machine_tag', '\"m\"'), ('general', '{}');"));
  }
  ASSERT_TRUE(sync_forget_on_restore(path));
  auto conn = Connection::open(path.string(), SQLITE_OPEN_READWRITE);
  auto n = query_row(*conn, "SELECT count(*) FROM settings", {}, rows::i64_0);
  ASSERT_TRUE(n);
  // Only the 'general' row is left, so unrelated settings survive the strip.
  EXPECT_EQ(*n, 1);
}

// Makes the write-back fail midway and checks that neither the stored id nor the one in memory has
// moved.
TEST(SyncRestore, AFailingWriteBackRollsBackAndKeepsTheNewId) {
  auto ts = TestStore::open();
  ASSERT_TRUE(ts);
  auto snap = sync_pending_summary_read(ts->store(), "01HZZZZZZZZZZZZZZZZZZZZZZD");
  ASSERT_TRUE(snap);
  snap->tables[2].push_back({SqlValue("only"), SqlValue("two")});  // a sync_blob row of the wrong width
  // Settings are written before the tables, so this id is already in the open transaction when the
  // bad row fails. Only a rollback lets the last check find the old id.
  snap->settings[0].second = "\"01HZZZZZZZZZZZZZZZZZZZZZZD\"";
  const std::string before = ts->store().device_id();
  EXPECT_FALSE(sync_reset_after_restore(ts->store(), *snap));
  // The id in memory is replaced after a successful commit, a step this run never reaches.
  EXPECT_EQ(ts->store().device_id(), before);
  EXPECT_EQ(text(ts->store(), "SELECT json FROM settings WHERE key = 'device_id'"), "\"" + before + "\"");
}

// Checks the reads behind the sync panel, with one synced stack and one that is off.
TEST(SyncStatus, PanelReadsLeaveOutWhatDoesNotCount) {
  auto ts = TestStore::open();
  ASSERT_TRUE(ts);
  const Store& s = ts->store();
  add_stack(s, kSynced, "drive");
  add_stack(s, kOldOnly, "off");
  ASSERT_TRUE(run(s, "UPDATE stacks SET added_from = 'Laptop' WHERE id = ?1", {kSynced}));
  // One of the two pull times is not a timestamp, and its stack is off. Only the other one is
  // expected back.
  ASSERT_TRUE(run(s, "INSERT INTO sync_stack (stack_id, provider, last_pull_at) VALUES (?1, 'drive', '2026-01-01T00:00:00Z'), (?2, 'drive', 'soon')",
                  {kSynced, kOldOnly}));
  ASSERT_TRUE(run(s, "INSERT INTO tags (id, name, created_at) VALUES ('t1', 'CONFLICT', '2026-01-01T00:00:00.000Z')"));
  int i = 0;
  // Three tagged notes: one live and one archived in the synced stack, and one in the stack that
  // is off. Only the first may count, which gives the 1 expected below.
  for (auto [stack, archived] : {std::pair{kSynced, false}, std::pair{kSynced, true}, std::pair{kOldOnly, false}}) {
    const std::string id = "01HZZZZZZZZZZZZZZZZZZZZZN" + std::to_string(++i);
    ASSERT_TRUE(run(s, "INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at, archived_at) VALUES (?1, ?2, "
                       "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', ?3)",
                    {id, stack, archived ? SqlValue("2026-01-01T00:00:00.000Z") : SqlValue()}));
    ASSERT_TRUE(run(s, "INSERT INTO note_tags (note_id, tag_id) VALUES (?1, 't1')", {id}));
  }
  EXPECT_EQ(sync_stacks_last_pull_read(s)->size(), 1U);
  EXPECT_EQ(*sync_stacks_tag_counts_read(s), (std::map<std::string, std::uint32_t>{{kSynced, 1}}));
  EXPECT_EQ(*sync_stacks_added_from_read(s), (std::map<std::string, std::string>{{kSynced, "Laptop"}}));
  // Listing the stack ids does not depend on the sync mode, so both are returned.
  EXPECT_EQ(stack_ids_read(s)->size(), 2U);
}

}  // namespace
}  // namespace quillory
