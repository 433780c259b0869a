/*
 * Tests archiving, trashing, restoring and purging against a real store, mostly through the public
 * entries. Each test puts notes in place, runs an entry, and then checks the returned count, the
 * note rows and the change log together. Where an entry must do nothing or fail, the clock and the
 * row counts are checked too, since a body may tick or delete before it finds out.
 */
#include "core/store/stream/note_removal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/attachments/attachment_files.h"
#include "core/attachments/attachment_transactions.h"
#include "core/store/stream/stream_test_fixture.h"

namespace quillory::stream_test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class NoteRemovalTest : public StreamTest {
 protected:
  // The column name is spliced into the SQL because a name cannot be bound as a parameter; pass
  // literals only. A NULL comes back as "<null>", which the tests compare with.
  std::string column(const std::string& id, const char* name) {
    return text(std::string("SELECT ") + name + " FROM notes WHERE id = ?1", {id});
  }
};

TEST_F(NoteRemovalTest, ArchiveTrashRestoreWalkThePlacesAndLogLifecycle) {
  put_note("N");
  const std::vector<std::string> ids{"N"};
  struct Step {
    const char* name;
    Result<std::uint32_t> (*run)(const Store&, std::span<const std::string>);
    bool archived;
    bool deleted;
  };
  // Archived, then trashed, then restored: it goes back to the Archive.
  const Step steps[] = {
      {"archive", note_archive_accessor, true, false},
      {"trash", note_trash_accessor, true, true},
      {"restore", note_restore_accessor, true, false},
      {"unarchive", note_unarchive_accessor, false, false},
  };
  std::string last_modified = column("N", "modified_at");
  // The steps run on one note in order, each starting from the state the last one left; reordering
  // them changes the expected flags.
  for (const auto& s : steps) {
    auto n = s.run(store(), ids);
    ASSERT_TRUE(n) << s.name << ": " << n.error().display();
    EXPECT_EQ(*n, 1u) << s.name;
    EXPECT_EQ(column("N", "archived_at") != "<null>", s.archived) << s.name;
    EXPECT_EQ(column("N", "deleted_at") != "<null>", s.deleted) << s.name;
    // The stamps are fixed-width text, so comparing strings compares times. The check is strict:
    // steps that fall close together must still get rising stamps.
    EXPECT_GT(column("N", "modified_at"), last_modified) << s.name;
    last_modified = column("N", "modified_at");
  }
  auto log = changes("N");
  ASSERT_EQ(log.size(), 4u);
  for (const auto& row : log) {
    EXPECT_EQ(row.op, "upsert");
    EXPECT_EQ(row.fields, 32);
    EXPECT_EQ(row.stack_id, kStackA);
  }
  // Still the value the note was put in with: moving between places changes modified_at but does
  // not count as touching the note.
  EXPECT_EQ(column("N", "touched_at"), "2026-01-01T00:00:00.000Z");
}

TEST_F(NoteRemovalTest, EmptyAndUnknownListsWriteNothing) {
  put_note("N");
  const std::string clock_before = clock();
  const std::vector<std::string> none;
  const std::vector<std::string> unknown{"x", "y"};

  for (auto run : {note_archive_accessor, note_unarchive_accessor, note_trash_accessor, note_restore_accessor,
                   note_purge_accessor}) {
    auto empty = run(store(), none);
    ASSERT_TRUE(empty) << empty.error().display();
    EXPECT_EQ(*empty, 0u);
    // Unlike the empty list, this one opens a transaction and fails inside it.
    auto missing = run(store(), unknown);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code(), ErrorCode::not_found);
  }
  // Archiving and trashing tick the clock before they learn that no id matches, so an unchanged
  // clock shows that the tick was rolled back.
  EXPECT_EQ(clock(), clock_before);
  EXPECT_EQ(change_rows(), 0);
}

TEST_F(NoteRemovalTest, LongListsRunInSlicesAndRepeatsCountOnce) {
  std::vector<std::string> ids;
  // Counts from 0 to 250, which makes 251 notes, one more than the 250 ids a single statement
  // takes.
  exec("WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 250) "
       "INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at) "
       "SELECT printf('N%03d', i), ?1, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', "
       "'2026-01-01T00:00:00.000Z' FROM k",
       {kStackA});
  for (int i = 0; i <= 250; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "N%03d", i);
    ids.emplace_back(id);
  }
  ids.push_back("N000");  // repeated in the second slice
  ids.push_back("unknown");

  auto n = note_trash_accessor(store(), ids);
  ASSERT_TRUE(n) << n.error().display();
  // The list has 253 entries: 251 notes, one repeat and one unknown id. Neither of the last two
  // may add to the count or leave a log row.
  EXPECT_EQ(*n, 251u);
  EXPECT_EQ(count("SELECT count(*) FROM notes WHERE deleted_at IS NOT NULL"), 251);
  EXPECT_EQ(change_rows(), 251);

  // The purge does not remove repeats from the list beforehand, so the count of 251 shows that a
  // note already deleted is not reported again.
  auto purged = note_purge_accessor(store(), ids);
  ASSERT_TRUE(purged) << purged.error().display();
  EXPECT_EQ(*purged, 251u);
  EXPECT_EQ(count("SELECT count(*) FROM notes"), 0);
}

TEST_F(NoteRemovalTest, PurgeLeavesTombstonesUnderEachStackAndKeepsOldRows) {
  add_stack(kStackB, "drive");
  Note a = create("<p>one #work</p>");
  Note b = create("<p>two</p>", kStackB);
  ASSERT_FALSE(a.id.empty());
  ASSERT_FALSE(b.id.empty());

  auto n = note_purge_accessor(store(), std::vector<std::string>{a.id, b.id});
  ASSERT_TRUE(n) << n.error().display();
  EXPECT_EQ(*n, 2u);
  for (const auto& [id, stack] : {std::pair{a.id, std::string(kStackA)}, std::pair{b.id, std::string(kStackB)}}) {
    auto log = changes(id);
    // One row from creating the note and one from the purge: the tombstone is added, and the older
    // row is kept.
    ASSERT_EQ(log.size(), 2u) << id;
    EXPECT_EQ(log[0].op, "upsert");
    EXPECT_EQ(log[1].op, "delete");
    // 511 is 256 + 128 + 64 + 32 + 16 + 8 + 4 + 2 + 1, all nine field bits.
    EXPECT_EQ(log[1].fields, 511);
    EXPECT_EQ(log[1].stack_id, stack);
    EXPECT_EQ(log[1].device_id, device());
  }
  EXPECT_EQ(count("SELECT count(*) FROM bodies"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM note_tags"), 0);
  // The search index must be emptied too, or a deleted note's words could still be matched.
  EXPECT_EQ(count("SELECT count(*) FROM notes_fts"), 0);
}

TEST_F(NoteRemovalTest, PurgeLeavesPicturesToTheCollectorAndRollbackKeepsEverything) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 'x'};
  auto pic = attachment_add_accessor(store(), png);
  ASSERT_TRUE(pic) << pic.error().display();
  const fs::path file = *attachment_file_path(attachments_dir_of(store().data_dir()), pic->hash);
  // Both notes show the same picture, so there are two links to one stored file.
  Note kept = create("<p>keep</p><img src=\"attachment://" + pic->hash + "\">");
  Note gone = create("<p>gone</p><img src=\"attachment://" + pic->hash + "\">");
  ASSERT_EQ(count("SELECT count(*) FROM note_attachments"), 2);

  // A purge that fails after its DELETE rolls back whole: links and file stay.
  exec("CREATE TRIGGER refuse_tombstones BEFORE INSERT ON change_log WHEN NEW.op = 'delete' "
       "BEGIN SELECT RAISE(ABORT, 'no'); END");
  // The trigger aborts the tombstone insert, which comes after the note row was deleted, so the
  // transaction has a real deletion to undo.
  auto refused = note_purge_accessor(store(), std::vector<std::string>{gone.id});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), ErrorCode::db);
  EXPECT_EQ(count("SELECT count(*) FROM note_attachments"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM notes"), 2);
  // Without this the next purge would be refused in the same way.
  exec("DROP TRIGGER refuse_tombstones");

  // The purge drops the note's link only; the picture's row and file wait for
  // the collector, so nothing points at a file that is gone.
  auto purged = note_purge_accessor(store(), std::vector<std::string>{gone.id, kept.id});
  ASSERT_TRUE(purged) << purged.error().display();
  EXPECT_EQ(count("SELECT count(*) FROM note_attachments"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM attachments WHERE hash = ?1", {pic->hash}), 1);
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(NoteRemovalTest, TrashPurgeKeepsItsCutOffWhileEmptyingTakesEverything) {
  // 31 and 29 days lie on either side of the 30-day cutoff, with a day to spare so that the
  // running time of the test cannot matter.
  put_note("old", {.deleted_at = stamp_from_now(-31 * 24h)});
  put_note("recent", {.deleted_at = stamp_from_now(-29 * 24h)});
  put_note("ahead", {.deleted_at = stamp_from_now(2h)});  // a hybrid-clock stamp past the wall clock
  put_note("live");
  put_note("archived", {.archived_at = stamp_from_now(-40 * 24h)});

  auto thirty = store_trash_empty(store(), 30);
  ASSERT_TRUE(thirty) << thirty.error().display();
  // Only "old" goes. "archived" has an older stamp, but in archived_at, which the Trash purge does
  // not look at.
  EXPECT_EQ(*thirty, 1u);
  EXPECT_EQ(count("SELECT count(*) FROM notes WHERE id = 'old'"), 0);
  EXPECT_EQ(changes("old").at(0).op, "delete");

  auto all = store_trash_empty(store(), 0);
  ASSERT_TRUE(all) << all.error().display();
  // "recent" and "ahead" go. A cutoff at the present moment would have missed "ahead", whose stamp
  // lies two hours in the future.
  EXPECT_EQ(*all, 2u);
  EXPECT_EQ(count("SELECT count(*) FROM notes WHERE deleted_at IS NOT NULL"), 0);
  // The two left are "live" and "archived", neither of which is in the Trash.
  EXPECT_EQ(count("SELECT count(*) FROM notes"), 2);
  EXPECT_EQ(changes("ahead").at(0).fields, 511);
}

TEST_F(NoteRemovalTest, EmptyingAnEmptyTrashAnswersZeroWithoutTickingTheClock) {
  put_note("live");
  const std::string before = clock();
  auto n = store_trash_empty(store(), 0);
  ASSERT_TRUE(n) << n.error().display();
  EXPECT_EQ(*n, 0u);
  // The clock is ticked only once something has been deleted, so it must not move here.
  EXPECT_EQ(clock(), before);
  EXPECT_EQ(change_rows(), 0);
}

TEST_F(NoteRemovalTest, SyncRemovalDropsRowsWithoutTombstone) {
  Note n = create("<p>x</p>");
  ASSERT_EQ(changes(n.id).size(), 1u);
  auto r = store_write(store(), [&](Connection& c) { return store_delete_note_rows(c, n.id); });
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_EQ(count("SELECT count(*) FROM notes"), 0);
  // Creating the note had left one row, so 0 shows both that the old row went and that no
  // tombstone replaced it.
  EXPECT_EQ(change_rows(), 0);
  // Sync may settle the same note twice; the second removal finds no row and still succeeds.
  auto again = store_write(store(), [&](Connection& c) { return store_delete_note_rows(c, n.id); });
  EXPECT_TRUE(again);
}

}  // namespace
}  // namespace quillory::stream_test
