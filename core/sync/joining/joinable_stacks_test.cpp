/*
 * Tests the listing of joinable stacks against a drive in a temporary folder and a test store.
 * Each test lays out stack folders, heads and notes through the fixture, then calls
 * sync_drive_stacks_read and checks the merged stacks or the error. The first test covers merging,
 * order, counts and what is left out; the second covers ignored heads and a failing drive.
 */
#include "core/sync/joining/joinable_stacks.h"

#include <gtest/gtest.h>

#include "core/store/query.h"
#include "core/store/test_store.h"
#include "core/sync/drive/testing/folder_drive.h"
#include "core/sync/files/head_file.h"
#include "core/sync/files/sync_paths.h"

namespace quillory {
namespace {

constexpr const char* kPcA = "01HZZZZZZZZZZZZZZZZZZZZZZA";
constexpr const char* kPcB = "01HZZZZZZZZZZZZZZZZZZZZZZB";
constexpr const char* kBeta = "01HQ3W5X7Y8Z9ABCDEFGHJKM01";
constexpr const char* kAlpha = "01HQ3W5X7Y8Z9ABCDEFGHJKM02";
constexpr const char* kLocal = "01HQ3W5X7Y8Z9ABCDEFGHJKM03";
constexpr const char* kBlank = "01HQ3W5X7Y8Z9ABCDEFGHJKM04";
constexpr const char* kN1 = "01HQ3W5X7Y8Z9ABCDEFGHJKMN1";
constexpr const char* kN2 = "01HQ3W5X7Y8Z9ABCDEFGHJKMN2";

Timestamp at(int s) { return Timestamp{std::chrono::milliseconds{1'767'225'600'000LL + s * 1000LL}}; }

class JoiningTest : public ::testing::Test {
 protected:
  TempDir folder;
  testing::FolderDrive drive{folder.path()};
  TestStore ts = std::move(*TestStore::open());

  // The folder's device and the head's own device are passed apart, so a test can store a head
  // that names another PC. A failed assertion returns from this helper alone; the calling test
  // carries on.
  void head(const char* stack, const char* folder_device, HeadFile h, std::vector<std::string> notes = {}) {
    ASSERT_TRUE(drive.create_folder(*sync_path_notes_folder(stack, folder_device)));
    ASSERT_TRUE(drive.put(*sync_path_head_file(stack, folder_device), sync_head_file_write(h)));
    for (const auto& n : notes) ASSERT_TRUE(drive.put(*sync_path_note_file(stack, folder_device, n), "{}"));
  }
  // stamp_s decides which PC's name wins the merge, while written decides the order of the PCs.
  static HeadFile named(const char* device, const char* name, int stamp_s, std::optional<int> written = {}) {
    HeadFile h;
    h.device = device;
    h.seq = 1;
    h.stack.name = {Stamp{at(stamp_s), device}, name, {}};
    if (written) h.written_at = at(*written);
    return h;
  }
};

TEST_F(JoiningTest, ListsOtherPcsStacksWithMergedNamesDevicesAndCounts) {
  HeadFile a = named(kPcA, "beta", 1, 5);
  a.name = "Desk";
  HeadFile b = named(kPcB, "Beta renamed", 9, 1);  // older head, newer name
  b.stack.color = {Stamp{at(2), kPcB}, PaperColor::pink, {}};
  head(kBeta, kPcA, a, {kN1, kN2});
  head(kBeta, kPcB, b, {kN2});
  head(kAlpha, kPcA, named(kPcA, "Alpha", 1));
  head(kLocal, kPcA, named(kPcA, "Mine", 1));
  head(kBlank, kPcA, named(kPcA, "   ", 1), {kN1});
  // The local row is archived and has sync off, yet the stack still counts as one this PC has, so
  // kLocal must be missing from the result.
  auto made = store_write(ts.store(), [](Connection& c) {
    return exec(c, "INSERT INTO stacks (id, name, sync, created_at, modified_at, archived_at) VALUES (?1, 'x', 'off', "
                   "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
                {kLocal});
  });
  ASSERT_TRUE(made);
  // Noise: a file named like a stack, a folder that is no ULID, a note-like folder.
  ASSERT_TRUE(drive.put("stacks/01HQ3W5X7Y8Z9ABCDEFGHJKM09", "x"));
  ASSERT_TRUE(drive.create_folder("stacks/not-a-ulid"));
  ASSERT_TRUE(drive.create_folder(*sync_path_notes_folder(kAlpha, kPcA) + "/" + kN1 + ".json"));
  // The extra x makes the name 27 characters, one more than an id, so Alpha's count must stay 0.
  ASSERT_TRUE(drive.put(*sync_path_notes_folder(kAlpha, kPcA) + "/" + kN1 + "x.json", "{}"));

  auto listed = sync_drive_stacks_read(ts.store(), drive);
  ASSERT_TRUE(listed) << listed.error().display();
  ASSERT_TRUE(*listed);
  const auto& stacks = **listed;
  ASSERT_EQ(stacks.size(), 2U);
  EXPECT_EQ(stacks[0].id, kAlpha);  // "alpha" before "beta renamed"
  EXPECT_EQ(stacks[0].notes, 0U);
  EXPECT_EQ(stacks[1].fields.name.value, "Beta renamed");
  EXPECT_EQ(stacks[1].fields.color.value, PaperColor::pink);
  // Three note files but two notes: kN2 lies in both PCs' folders and counts once.
  EXPECT_EQ(stacks[1].notes, 2U);
  // A's head was written at 5 and B's at 1, so A comes first although B's stack name is the newer
  // one.
  EXPECT_EQ(stacks[1].devices,
            (std::vector<JoinableDevice>{{kPcA, "Desk", true}, {kPcB, "ZZZZZB", false}}));
  const DriveStackRecord record = drive_stack_record(stacks[1]);
  EXPECT_EQ(record.devices.front().name, "Desk");
  EXPECT_EQ(record.notes, 2U);
}

TEST_F(JoiningTest, BadHeadsAreIgnoredAndDriveErrorsEndTheRead) {
  auto empty = sync_drive_stacks_read(ts.store(), drive);
  ASSERT_TRUE(empty && *empty);
  EXPECT_TRUE((*empty)->empty());  // no "stacks" folder

  head(kBeta, kPcA, named(kPcB, "Other device", 1));  // a head naming another device
  head(kAlpha, kPcA, named(kPcA, "Alpha", 1));
  drive.replace_get(*sync_path_head_file(kAlpha, kPcA), R"({"fmt":2})");
  auto none = sync_drive_stacks_read(ts.store(), drive);
  ASSERT_TRUE(none && *none);
  EXPECT_TRUE((*none)->empty());

  // The store is read without trouble, so the outer result holds a value and the drive's error
  // lies in the inner one.
  drive.fail({.op = DriveOp::list, .path = *sync_path_stack_devices(kBeta), .error = DriveError::offline()});
  auto failed = sync_drive_stacks_read(ts.store(), drive);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->error(), DriveError::offline());
}

}  // namespace
}  // namespace quillory
