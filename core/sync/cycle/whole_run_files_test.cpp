// Whole runs of this PC against other PCs' folders written by hand: hostile
// note and head files, the pull's byte budget across runs, and a picture
// whose bytes are not its name.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/crypto/sha256.h"
#include "core/notes/note_accessors.h"
#include "core/sync/cycle/pull_test_fixture.h"
#include "core/sync/cycle/stack_run.h"

namespace quillory::pull_test {
namespace {

// Both PCs meet only on the fixture's drive: what a test writes through `pc_b` is what the next
// `run()` finds there, while `store()` belongs to this PC alone.
class WholeRunFilesTest : public PullTest {
 protected:
  OtherPc pc_b{*drive, kPcB};

  // One whole run of the stack on this PC at `at`.
  SyncRunReport run(Timestamp at) {
    // A run can fail, or succeed without a report. Either one fails the expectation, and an empty
    // report is returned so the caller can go on to its own checks without dereferencing nothing.
    auto r = sync_stack_run(store(), *drive, kStack, StackSync::drive, at, std::nullopt);
    EXPECT_TRUE(r && *r) << (r ? "no report" : r.error().display());
    return r && *r ? std::move(**r) : SyncRunReport{};
  }
  SyncRunReport run() { return run(now); }

  std::int64_t notes_here() { return count("SELECT count(*) FROM notes"); }

  std::string put_picture(const std::string& bytes) {
    // The path is made from the hash of these very bytes, so a picture put here matches its name.
    // A test that wants a mismatch has to put the bytes at the path itself.
    const std::string hash = sha256_hex(bytes);
    pc_b.put(*sync_path_blob(kStack, hash), bytes);
    return hash;
  }
};

// `bytes` is a function because each case spoils the version made for its own round. `stop` is the
// stop reason expected while the spoiled file is on the drive; a file that is merely refused
// leaves it empty.
struct HostileNote {
  const char* name;
  std::function<std::string(const NoteFile& good, const NoteFile& bystander)> bytes;
  std::optional<DriveError> stop;
  bool applies = false;  // only the bad field is dropped: the rest of the version applies
};

TEST_F(WholeRunFilesTest, HostileNoteFilesApplyNothingBadDeleteNothingAndTheMendedFileArrives) {
  // Note 9 takes no further part after the first run. It is there so that a deletion reaching the
  // wrong note shows up.
  const NoteFile bystander = pc_b.version(note_id(9), "<p>bystander</p>", 1);
  pc_b.write(bystander);
  pc_b.write(pc_b.version(note_id(1), "<p>first</p>", 1));
  pc_b.publish();
  EXPECT_EQ(run().stop_reason, std::nullopt);
  // This note exists only in this PC's store. With B's notes 1 and 9 it makes the count of 3 that
  // each later round must keep, whether a spoiled file might add a note or remove one.
  NewNote mine;
  mine.html = "<p>mine</p>";
  ASSERT_TRUE(note_create_accessor(store(), kStack, mine));
  ASSERT_EQ(notes_here(), 3);

  // Changes a copy and writes it out again, so the file stays complete and differs from the good
  // version only in the field under test.
  auto with = [](const NoteFile& g, auto change) {
    NoteFile bad = g;
    change(bad);
    return sync_note_file_write(bad);
  };
  const HostileNote cases[] = {
      {"truncated", [](const NoteFile& g, const NoteFile&) { auto t = sync_note_file_write(g); return t.substr(0, t.size() / 2); }, std::nullopt},
      {"not json", [](const NoteFile&, const NoteFile&) { return std::string("{\"fmt\":1,\"id\":"); }, std::nullopt},
      {"the id of another note, deleting it", [&](const NoteFile&, const NoteFile& o) {
         // A deletion of note 9 is served as the file of note 1. If the id inside the file decided
         // what to change, the bystander would disappear.
         return sync_note_file_write(pc_b.tombstone(o, 6));
       }, std::nullopt},
      {"a path for an id", [&](const NoteFile& g, const NoteFile&) { return with(g, [](NoteFile& f) { f.id = "../../x"; }); }, std::nullopt},
      {"an id that is no ulid", [&](const NoteFile& g, const NoteFile&) { return with(g, [](NoteFile& f) { f.id = "hello"; }); }, std::nullopt},
      {"a stack that is no ulid", [&](const NoteFile& g, const NoteFile&) {
         // The final `true` means the new text is still taken in. Only the stack value is ignored,
         // which the `stack_id` check in the loop confirms.
         return with(g, [](NoteFile& f) { f.stack.value = "../stacks"; });
       }, std::nullopt, true},
      {"a conflict source that is no ulid", [&](const NoteFile& g, const NoteFile&) {
         return with(g, [](NoteFile& f) { f.conflict_of = "../../etc/passwd"; });
       }, std::nullopt, true},
      {"a newer format", [](const NoteFile& g, const NoteFile&) {
         auto t = sync_note_file_write(g);
         // The searched text is 7 characters long, so exactly the format number's member is
         // exchanged and the rest stays a normal note file.
         return t.replace(t.find("\"fmt\":1"), 7, "\"fmt\":2");
       },
       DriveError::too_new()},
  };
  // Starts above the 1 and 6 used earlier and grows by one a case, so each round brings a later
  // version of note 1 than the round before.
  int t = 10;
  std::string expected = "first";
  for (const HostileNote& c : cases) {
    SCOPED_TRACE(c.name);
    // Built before `t++` below, so text and version agree: the first round writes "edit 10" as
    // version 10, the second "edit 11" as version 11.
    const std::string edit = "edit " + std::to_string(t);
    const NoteFile good = pc_b.version(note_id(1), "<p>" + edit + "</p>", t++);
    // The spoiled bytes go out together with the `vv` of the good version, so B announces a real
    // change whose file then turns out bad.
    pc_b.write_bytes(good.id, c.bytes(good, bystander), good.vv);
    pc_b.publish();
    EXPECT_EQ(run().stop_reason, c.stop);
    // Otherwise the text of the previous round must survive. In the second case B offers "edit
    // 11", and the note must still read "edit 10".
    if (c.applies) expected = edit;
    EXPECT_EQ(body_of(note_id(1)), expected);
    EXPECT_EQ(text("SELECT stack_id FROM notes WHERE id = ?1", {note_id(1)}), kStack);
    EXPECT_EQ(body_of(note_id(9)), "bystander");
    EXPECT_EQ(notes_here(), 3);

    // PC B's file is mended: the next run takes it in.
    pc_b.put(*sync_path_note_file(kStack, kPcB, good.id), sync_note_file_write(good));
    // The head is not published again after the mend, so this run passes only if an earlier
    // refusal did not mark the version as done.
    EXPECT_EQ(run().stop_reason, std::nullopt);
    expected = edit;
    EXPECT_EQ(body_of(note_id(1)), expected);
    EXPECT_EQ(notes_here(), 3);
  }
}

TEST_F(WholeRunFilesTest, HostileHeadsApplyNothingAndTheMendedHeadArrives) {
  const NoteFile first = pc_b.version(note_id(1), "<p>first</p>", 1);
  pc_b.write(first);
  pc_b.publish();
  EXPECT_EQ(run().stop_reason, std::nullopt);
  ASSERT_TRUE(exists(note_id(1)));

  // B deletes the note and adds another; its head is then spoiled in turn.
  pc_b.write(pc_b.tombstone(first, 5));
  pc_b.write(pc_b.version(note_id(2), "<p>second</p>", 6));
  const std::string good = sync_head_file_write(pc_b.head);
  std::string oversized = good;
  // Brings the file to exactly one byte over the limit: a head of 500 bytes gets limit + 1 - 500
  // spaces. They go in before the last character, so size is the only ground for refusal. The head
  // must not already be longer than limit + 1, or the unsigned count would wrap.
  oversized.insert(oversized.size() - 1, kHeadFileMaxBytes + 1 - oversized.size(), ' ');  // still good JSON
  std::string newer = good;
  newer.replace(newer.find("\"fmt\":1"), 7, "\"fmt\":2");
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<DriveError> stop;
  };
  const Case cases[] = {
      {"truncated", good.substr(0, good.size() - 3), std::nullopt},
      {"over the size limit", oversized, std::nullopt},
      {"a newer format", newer, DriveError::too_new()},
  };
  const std::string path = *sync_path_head_file(kStack, kPcB);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc_b.put(path, c.bytes);
    EXPECT_EQ(run().stop_reason, c.stop);
    // The spoiled heads carry both a deletion and an addition, so these two checks show that
    // neither half was applied.
    EXPECT_TRUE(exists(note_id(1)));
    EXPECT_FALSE(exists(note_id(2)));
  }
  pc_b.put(path, good);
  // The last case stopped the run as too new; this run shows that such a stop does not outlast the
  // head that caused it.
  EXPECT_EQ(run().stop_reason, std::nullopt);
  EXPECT_FALSE(exists(note_id(1)));
  EXPECT_EQ(body_of(note_id(2)), "second");
}

TEST_F(WholeRunFilesTest, ARunStopsFetchingAtItsBudgetAndTheNextRunPicksUp) {
  // The first note shows a picture that fills the pull's budget alone (and
  // is then refused as too large), so the second note waits for the next run.
  const std::string hash = put_picture(png_bytes(67'108'864, 'z'));
  pc_b.write(pc_b.version(note_id(1), img(hash), 1));
  pc_b.write(pc_b.version(note_id(2), "<p>small</p>", 2));
  pc_b.publish();

  SyncRunReport first = run();
  EXPECT_EQ(first.stop_reason, std::nullopt);
  // Reaching the budget is an ordinary end of a run: no stop reason is given, and this flag alone
  // tells that something was left over.
  EXPECT_TRUE(first.more_to_fetch);
  EXPECT_TRUE(exists(note_id(1)));
  EXPECT_FALSE(exists(note_id(2)));

  SyncRunReport second = run();
  EXPECT_EQ(second.stop_reason, std::nullopt);
  // Both runs happen at the same `now`. Note 2 gets its turn because the refused picture does not
  // use up the budget a second time.
  EXPECT_FALSE(second.more_to_fetch);
  EXPECT_EQ(body_of(note_id(2)), "small");
  EXPECT_EQ(notes_here(), 2);
}

TEST_F(WholeRunFilesTest, APictureThatIsNotItsNameIsRefusedAndAskedForAgainADayLater) {
  const std::string good = png_bytes(100, 'p');
  const std::string hash = sha256_hex(good);
  const std::string blob = *sync_path_blob(kStack, hash);
  pc_b.put(blob, png_bytes(100, 'q'));  // other bytes under its name
  pc_b.write(pc_b.version(note_id(1), "<p>see</p>" + img(hash), 1));
  pc_b.publish();

  SyncRunReport first = run();
  EXPECT_EQ(first.stop_reason, std::nullopt);
  EXPECT_TRUE(exists(note_id(1)));
  EXPECT_EQ(first.pictures_received, 0u);
  EXPECT_EQ(count("SELECT count(*) FROM attachments"), 0);

  pc_b.put(blob, good);
  // Counts the recorded calls afresh at each use. Only a `get` of this one path matches, so
  // fetches of heads and note files do not disturb the number.
  auto gets_of_blob = [&] { return std::ranges::count(drive->calls(), testing::DriveCall{DriveOp::get, blob}); };
  drive->clear_calls();
  // The good bytes are already in place, so receiving nothing here means the picture was not asked
  // for. The two runs sit on either side of the boundary: 86,400 seconds less one millisecond is
  // too early, exactly 86,400 is enough.
  EXPECT_EQ(run(now + std::chrono::seconds{86'400} - std::chrono::milliseconds{1}).pictures_received, 0u);
  EXPECT_EQ(gets_of_blob(), 0);
  EXPECT_EQ(run(now + std::chrono::seconds{86'400}).pictures_received, 1u);
  EXPECT_EQ(gets_of_blob(), 1);
  // The note file has not changed since the first run, yet the late picture must still be linked
  // to the note.
  EXPECT_EQ(count("SELECT count(*) FROM note_attachments WHERE note_id = ?1 AND hash = ?2", {note_id(1), hash}), 1);
}

}  // namespace
}  // namespace quillory::pull_test
