/*
 * Checks the folder-backed test drive through two clients, pc_a and pc_b, that share one temporary
 * directory. What one writes the other must read back with the same content tag, while faults,
 * replaced answers and call logs stay with the client they were set on. The put that makes its
 * folder is run against the same drive, with the call log showing which steps it took. A last
 * test, which needs no drive, pins the wording of errors and operation names.
 */
#include "core/sync/drive/testing/folder_drive.h"

#include <gtest/gtest.h>

#include "core/crypto/sha256.h"
#include "core/sync/drive/drive_put_making_folder.h"
#include "core/store/test_store.h"

namespace quillory::testing {
namespace {

class FolderDriveTest : public ::testing::Test {
 protected:
  // Declared before the drives, which are built from its path and are destroyed before it.
  TempDir dir;
  FolderDrive pc_a{dir.path()};
  FolderDrive pc_b{dir.path()};
};

TEST_F(FolderDriveTest, MissingFoldersAndFilesAnswerNotFound) {
  EXPECT_EQ(pc_a.list("stacks").error(), DriveError::not_found());
  EXPECT_EQ(pc_a.get("devices/x/shared.json").error(), DriveError::not_found());
  // The put fails because its parent folder is missing; the file's own absence would be no error.
  EXPECT_EQ(pc_a.put("devices/x/shared.json", "{}").error(), DriveError::not_found());
  EXPECT_EQ(pc_a.remove("devices/x/shared.json").error(), DriveError::not_found());
  ASSERT_TRUE(pc_a.create_folder("devices/x"));
  EXPECT_TRUE(pc_a.create_folder("devices/x"));  // already there
  ASSERT_TRUE(pc_a.list("devices/x"));
  EXPECT_TRUE(pc_a.list("devices/x")->empty());
}

TEST_F(FolderDriveTest, TwoPcsShareOneFolderWithContentTags) {
  // The untidy path must end up as the same folder that the plain "devices/a" names below.
  ASSERT_TRUE(pc_a.create_folder("/devices//a/"));
  auto tag = pc_a.put("devices/a/shared.json", "hello");
  ASSERT_TRUE(tag);
  EXPECT_EQ(*tag, sha256_hex(std::string_view("hello")));
  auto got = pc_b.get("devices/a/shared.json");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, "hello");
  EXPECT_EQ(got->tag, *tag);
  auto listed = pc_b.list("devices");
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1U);
  EXPECT_TRUE((*listed)[0].folder);
  EXPECT_EQ((*listed)[0].name, "a");
}

TEST_F(FolderDriveTest, PutIfAbsentLeavesAnExistingFile) {
  ASSERT_TRUE(pc_a.create_folder("b"));
  ASSERT_TRUE(pc_a.put_if_absent("b/x", "first"));
  EXPECT_EQ(pc_b.put_if_absent("b/x", "second").error(), DriveError::conflict());
  EXPECT_EQ(pc_a.get("b/x")->bytes, "first");
  auto entries = pc_a.list("b");
  ASSERT_EQ(entries->size(), 1U);  // no temporary file left behind
}

TEST_F(FolderDriveTest, PathsLeavingTheFolderAreRefused) {
  // The second path goes in and out again and the third stays inside the folder, yet both are
  // refused: the check looks for dot segments and doesn't resolve them.
  for (std::string_view p : {"../x", "a/../../x", "./x"}) {
    auto put = pc_a.put(p, "x");
    ASSERT_FALSE(put) << p;
    EXPECT_EQ(put.error().kind, DriveErrorKind::failed) << p;
  }
}

TEST_F(FolderDriveTest, FaultsHitTheirOperationPathAndCall) {
  ASSERT_TRUE(pc_a.create_folder("d"));
  // Only gets of "d/f" advance this fault, so the put below doesn't count. The first get is seen
  // as 1 and passes, the second as 2 and fails, the third as 3 and passes.
  pc_a.fail({.op = DriveOp::get, .path = "d/f", .nth = 2, .error = DriveError::offline()});
  ASSERT_TRUE(pc_a.put("d/f", "x"));
  EXPECT_TRUE(pc_a.get("d/f"));
  EXPECT_EQ(pc_a.get("d/f").error(), DriveError::offline());
  EXPECT_TRUE(pc_a.get("d/f"));
  EXPECT_TRUE(pc_b.get("d/f"));  // faults belong to one PC's client
  // The failed get is counted, the one made through pc_b is not.
  EXPECT_EQ(pc_a.count(DriveOp::get), 3U);

  pc_a.replace_get("d/f", "{broken");
  EXPECT_EQ(pc_a.get("d/f")->bytes, "{broken");
  pc_a.duplicate_in_listing("d", "f");
  EXPECT_EQ(pc_a.list("d")->size(), 2U);
}

TEST_F(FolderDriveTest, PutMakingFolderCreatesTheMissingFolderOnce) {
  ASSERT_TRUE(drive_put_making_folder(pc_a, "devices/a", "devices/a/shared.json", "x"));
  // The first put finds no folder, create_folder makes it together with its parent, and the second
  // put succeeds: two puts, one creation.
  EXPECT_EQ(pc_a.count(DriveOp::put), 2U);
  EXPECT_EQ(pc_a.count(DriveOp::create_folder), 1U);
  // Without a path or nth the fault hits each folder creation from here on. The put for
  // "devices/b" answers not_found first, and the caller must get the creation's error instead.
  pc_a.fail({.op = DriveOp::create_folder, .error = DriveError::too_large()});
  EXPECT_EQ(drive_put_making_folder(pc_a, "devices/b", "devices/b/shared.json", "x").error(), DriveError::too_large());
}

TEST(DriveErrorWords, EachKindHasItsWords) {
  EXPECT_EQ(drive_error_words(DriveError::rate_limited(std::chrono::seconds(3))), "rate limited");
  EXPECT_EQ(drive_error_words(DriveError::too_new()), "needs a newer Quillory");
  // The message carried by the error must not show up in its words.
  EXPECT_EQ(drive_error_words(DriveError::failed("OneDrive: put failed")), "the drive failed");
  EXPECT_EQ(drive_op_name(DriveOp::remove), "delete");
}

}  // namespace
}  // namespace quillory::testing
