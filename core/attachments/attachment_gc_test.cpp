// Garbage collection of pictures and the reconcile of the picture folder,
// against a real database and real files.
#include <gtest/gtest.h>

#include <variant>

#include "core/attachments/attachment_reconcile.h"
#include "core/attachments/attachment_store.h"
#include "core/attachments/picture_test_fixture.h"
#include "core/attachments/picture_write.h"

namespace quillory::testing {
namespace {

using AttachmentGcTest = PictureStoreTest;

// One picture for each outcome. The body of N lists only `used`, so N's link to `dropped` is
// stale: it is removed first, and that leaves `dropped` unlinked and old enough to collect in the
// same run.
TEST_F(AttachmentGcTest, CollectsPicturesNoBodyUsesOnceTheyAreADayOld) {
  const Attachment dropped = add("dropped");  // its note's body stopped listing it
  const Attachment young = add("young");      // never used, added just now
  const Attachment used = add("used");
  const Attachment sealed = add("sealed");    // flagged and no longer kept
  note("N", "[\"" + used.hash + "\"]");
  link("N", used.hash);
  link("N", dropped.hash);
  flag_sealed(sealed.hash);
  // `young` is left out, so its row stays inside the one-day grace that the other three have
  // passed.
  for (const auto* a : {&dropped, &used, &sealed}) age_row(a->hash, 2 * kDay);

  auto gc = attachments_gc(store());
  ASSERT_TRUE(gc) << gc.error().display();
  EXPECT_EQ(gc->links_removed, 1u);
  // One rather than two: the sealed picture goes too, but it is deleted outright and not counted
  // as a move.
  EXPECT_EQ(gc->moved_to_trash, 1u);
  EXPECT_EQ(gc->purged_from_trash, 0u);

  EXPECT_FALSE(row_exists(dropped.hash));
  EXPECT_FALSE(fs::exists(file_of(dropped.hash)));
  EXPECT_TRUE(fs::is_regular_file(trash_of(dropped.hash)));
  for (const auto* a : {&young, &used}) {
    EXPECT_TRUE(row_exists(a->hash));
    EXPECT_TRUE(fs::exists(file_of(a->hash)));
  }
  // A flagged picture that no live link keeps has both its file and its `.trash` copy queued for
  // removal, so it gets no thirty-day stay in the trash.
  EXPECT_FALSE(row_exists(sealed.hash));
  EXPECT_FALSE(fs::exists(file_of(sealed.hash)));
  EXPECT_FALSE(fs::exists(trash_of(sealed.hash)));
}

// The ages of 29 and 31 days sit on either side of the limit. Neither name is a picture hash with
// a row, so the age of the file alone separates the two.
TEST_F(AttachmentGcTest, PurgesTrashThirtyDaysAfterTheMove) {
  write_all(trash_of("recent"), "a");
  age_file(trash_of("recent"), 29 * kDay);
  write_all(trash_of("old"), "b");
  age_file(trash_of("old"), 31 * kDay);

  auto gc = attachments_gc(store());
  ASSERT_TRUE(gc) << gc.error().display();
  EXPECT_EQ(gc->purged_from_trash, 1u);
  EXPECT_TRUE(fs::exists(trash_of("recent")));
  EXPECT_FALSE(fs::exists(trash_of("old")));
}

TEST_F(AttachmentGcTest, MovingAPictureToTrashRestartsItsClock) {
  const Attachment a = add("aged");
  // The file is far older than the trash limit while the row is just past the one-day grace. A
  // move that kept the file's modification time would put a 40-day-old copy in the trash, already
  // due for purging.
  age_file(file_of(a.hash), 40 * kDay);
  age_row(a.hash, 2 * kDay);
  auto gc = attachments_gc(store());
  ASSERT_TRUE(gc) << gc.error().display();
  EXPECT_EQ(gc->moved_to_trash, 1u);
  EXPECT_EQ(gc->purged_from_trash, 0u);
  EXPECT_TRUE(fs::exists(trash_of(a.hash)));
}

// Runs the sweep and the move to trash as separate calls, so that the same picture can be stored
// between them. The list of deleted hashes is out of date by the time the files are moved.
TEST_F(AttachmentGcTest, APictureStoredAgainAfterTheSweepKeepsItsFile) {
  const Attachment a = add("again");
  age_row(a.hash, 2 * kDay);
  auto swept = store_write_attachments_sweep_orphans(store(), dir());
  ASSERT_TRUE(swept) << swept.error().display();
  ASSERT_EQ(swept->deleted, std::vector<std::string>{a.hash});

  // Equal bytes give an equal hash. The sweep took the row and left the file, so this inserts a
  // new row for a file that is still in place.
  const Attachment back = add("again");
  EXPECT_EQ(back.hash, a.hash);
  auto moved = store_write_attachments_trash_deleted(store(), dir(), swept->deleted);
  ASSERT_TRUE(moved) << moved.error().display();
  // The hash is on the list, but it has a row again. Moving its file now would leave that row
  // without one.
  EXPECT_EQ(*moved, 0u);
  EXPECT_TRUE(fs::exists(file_of(a.hash)));

  auto none = store_write_attachments_trash_deleted(store(), dir(), {});
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0u);
}

// Of 600 rows, 0 is flagged and unlinked, 1 is flagged and linked, and the other 598 are plain
// orphans. At 250 hashes a statement those take three deletes, of 250, 250 and 98 rows.
TEST_F(AttachmentGcTest, SweepDeletesRowsInBatchesAndSparesLinkedAndSealedOnes) {
  const std::string old = time_format_stamp(time_now_ms() - 3 * kDay);
  std::vector<std::string> expected;
  for (int i = 0; i < 600; ++i) {
    char hash[65];
    // Zero-padded to 64 lower-case hex digits, the form of a real hash; the 65th byte holds the
    // terminating null.
    std::snprintf(hash, sizeof hash, "%064x", i);
    exec("INSERT INTO attachments (hash, mime, bytes, created_at) VALUES (?1, 'image/png', 1, ?2)",
         {std::string(hash), old});
    if (i >= 2) expected.emplace_back(hash);
  }
  flag_sealed(std::string(63, '0') + "0");
  // No references means a sealed note without a body, so its link to row 1 is live although no
  // list names that picture.
  note("N", std::nullopt);
  link("N", std::string(63, '0') + "1");
  flag_sealed(std::string(63, '0') + "1");  // flagged, but a sealed note keeps it

  auto swept = store_write_attachments_sweep_orphans(store(), dir());
  ASSERT_TRUE(swept) << swept.error().display();
  std::vector<std::string> deleted = swept->deleted;
  // The sweep's query sets no order. `expected` is already sorted, because fixed-width hex sorts
  // as text in the order of its numbers.
  std::ranges::sort(deleted);
  EXPECT_EQ(deleted, expected);
  // The flagged unlinked one is dropped as a sealed picture, not counted here.
  EXPECT_EQ(count("SELECT count(*) FROM attachments"), 1);
}

TEST_F(AttachmentGcTest, ARolledBackSweepLeavesRowsAndFilesInPlace) {
  const Attachment sealed = add("sealed");
  flag_sealed(sealed.hash);
  // The body sweeps successfully and then fails on purpose, so the rows must come back and the
  // queued file removals must not run.
  auto r = picture_write(store(), [&](Connection& c, PictureFileWork& files) -> Result<std::monostate> {
    auto swept = attachments_sweep_orphans(c, dir(), time_now_ms(), files);
    if (!swept) return fail(swept.error());
    EXPECT_EQ(files.remove.size(), 2u);  // its file and its `.trash` copy, for later
    return fail(CoreError::busy());
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), ErrorCode::busy);
  EXPECT_TRUE(row_exists(sealed.hash));
  EXPECT_TRUE(fs::exists(file_of(sealed.hash)));
}

TEST_F(AttachmentGcTest, ReconcileClearsDebrisRestoresFilesAndSetsOldStraysAside) {
  const Attachment kept = add("kept");
  const Attachment trashed = add("trashed");
  // Leaves the row in place with its file in `.trash`, the state from which the reconcile has to
  // bring the file back.
  ASSERT_TRUE(attachment_move_to_trash(dir(), file_of(trashed.hash), trashed.hash));
  write_all(dir() / "tmp" / "01JDEBRIS", "half");
  const fs::path young_stray = dir() / "ab" / "young";
  const fs::path old_stray = dir() / "ab" / "old";
  const fs::path loose = dir() / "loose.txt";
  write_all(young_stray, "y");
  write_all(old_stray, "o");
  write_all(loose, "l");
  // Only this file meets all the conditions for being set aside: it lies in a subfolder, no row
  // names it, and it is over a day old. `young_stray` is too new, `loose` lies directly in the
  // picture folder, and `kept` has a row.
  age_file(old_stray, 2 * kDay);
  age_file(loose, 40 * kDay);
  age_file(file_of(kept.hash), 40 * kDay);

  auto r = store_write_attachments_reconcile(store(), dir());
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_TRUE(fs::is_empty(dir() / "tmp"));
  EXPECT_TRUE(fs::exists(file_of(trashed.hash)));
  EXPECT_FALSE(fs::exists(trash_of(trashed.hash)));
  EXPECT_TRUE(fs::exists(file_of(kept.hash)));
  EXPECT_TRUE(fs::exists(young_stray));
  EXPECT_FALSE(fs::exists(old_stray));
  // The stray arrives under its bare file name; the `ab` folder it came from is not part of the
  // trash path.
  EXPECT_TRUE(fs::exists(trash_of("old")));
  EXPECT_TRUE(fs::exists(loose));
}

}  // namespace
}  // namespace quillory::testing
