// Pulling other PCs' folders into a real store over a folder drive.
#include "core/sync/cycle/stack_pull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "core/crypto/sha256.h"
#include "core/sync/cycle/pull_devices.h"
#include "core/sync/cycle/pull_test_fixture.h"
#include "core/sync/sync_note_base.h"

namespace quillory::pull_test {
namespace {

using testing::DriveFault;

class StackPullTest : public PullTest {
 protected:
  OtherPc pc_b{*drive, kPcB};
  OtherPc pc_c{*drive, kPcC};

  // Puts the picture into the stack's folder; answers its id.
  std::string put_picture(const std::string& bytes) {
    const std::string hash = sha256_hex(bytes);
    pc_b.put(*sync_path_blob(kStack, hash), bytes);
    return hash;
  }

  // Notes from PC B, pulled here.
  std::vector<NoteFile> from_b(int n) {
    std::vector<NoteFile> versions;
    for (int i = 1; i <= n; ++i) {
      versions.push_back(pc_b.version(note_id(i), "<p>note " + std::to_string(i) + "</p>", i));
      pc_b.write(versions.back());
    }
    pc_b.publish();
    EXPECT_FALSE(pull_ok());
    EXPECT_EQ(count("SELECT count(*) FROM notes WHERE stack_id = ?1", {kStack}), n);
    return versions;
  }
};

TEST_F(StackPullTest, NewNotesAndEditsArriveAndAnUnchangedHeadCostsOneListing) {
  const NoteFile first = pc_b.version(note_id(1), "<p>hello</p>", 10);
  pc_b.write(first);
  pc_b.write(pc_b.version(note_id(2), "<p>second</p>", 11));
  pc_b.publish();

  EXPECT_FALSE(pull_ok());
  EXPECT_EQ(body_of(note_id(1)), "hello");
  EXPECT_EQ(body_of(note_id(2)), "second");
  EXPECT_TRUE(report.notes_and_tags_changed);
  EXPECT_EQ(report.notes_fetched, 2u);
  const Peer& peer = state.cursors.at(kPcB);
  EXPECT_EQ(peer.read, 2u);
  EXPECT_EQ(peer.seq, 2u);
  EXPECT_EQ(peer.name, "PC PCB");
  EXPECT_EQ(state.last_pull_at, now);

  NoteFile edit = pc_b.version(note_id(1), "<p>hello again</p>", 20);
  pc_b.write(edit);
  pc_b.publish();
  EXPECT_FALSE(pull_ok());
  EXPECT_EQ(body_of(note_id(1)), "hello again");
  EXPECT_EQ(report.notes_fetched, 1u);
  EXPECT_EQ(state.cursors.at(kPcB).read, 3u);

  drive->clear_calls();
  EXPECT_FALSE(pull_ok());
  EXPECT_EQ(drive->count(DriveOp::get), 0u);
  EXPECT_EQ(drive->count(DriveOp::list), 2u);  // the devices folder and PC B's folder
}

TEST_F(StackPullTest, AMissingListedFileHoldsTheReadCursorBelowItsSeq) {
  for (int i = 1; i <= 9; ++i) {
    const NoteFile v = pc_b.version(note_id(i), "<p>n</p>", i);
    if (i == 7) {
      pc_b.list(v.id, v.vv);  // listed, but the file never arrived
    } else {
      pc_b.write(v);
    }
  }
  pc_b.publish();
  EXPECT_FALSE(pull_ok());
  EXPECT_EQ(state.cursors.at(kPcB).read, 6u);
  EXPECT_EQ(state.cursors.at(kPcB).retry, std::vector<std::string>{note_id(7)});
  EXPECT_FALSE(exists(note_id(7)));

  pc_b.put(*sync_path_note_file(kStack, kPcB, note_id(7)), sync_note_file_write(pc_b.version(note_id(7), "<p>late</p>", 7)));
  EXPECT_FALSE(pull_ok());
  EXPECT_EQ(body_of(note_id(7)), "late");
  EXPECT_EQ(state.cursors.at(kPcB).read, 9u);
  EXPECT_TRUE(state.cursors.at(kPcB).retry.empty());
}

// A peer record that could not hold a whole walk over PC B's note files
// keeps the next ones to fetch and no head tag: the pull lists the folder,
// passes over the files before them that the record does not name, and
// fetches the named ones and every file after them.
TEST_F(StackPullTest, AWalkCutShortByItsRecordGoesOnWhereItStopped) {
  for (int i = 1; i <= 10; ++i) {
    const NoteFile v = pc_b.version(note_id(i), "<p>note " + std::to_string(i) + "</p>", i);
    pc_b.put(*sync_path_note_file(kStack, kPcB, v.id), sync_note_file_write(v));
  }
  pc_b.head.seq = 10;
  pc_b.head.floor = 10;  // its head names none of them
  pc_b.publish();
  Peer& peer = state.cursors[kPcB];
  peer.read = 10;
  peer.seq = 10;
  peer.pending = {note_id(5), note_id(6)};

  EXPECT_FALSE(pull_ok());
  EXPECT_EQ(report.notes_fetched, 6u);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(exists(note_id(i)), i >= 5) << i;
  const Peer& after = state.cursors.at(kPcB);
  EXPECT_TRUE(after.pending.empty());
  EXPECT_TRUE(after.head.has_value());

  // A head whose floor has passed the record's cursor starts the walk again.
  state.cursors[kPcB] = Peer{.read = 3, .seq = 10, .pending = {note_id(5)}};
  EXPECT_FALSE(pull_ok());
  EXPECT_EQ(report.notes_fetched, 10u);
}

// A head longer than every reader takes is passed over as an unreadable
// one is, and the pull says so instead of fetching nothing without a word.
TEST_F(StackPullTest, AHeadTooLongToReadIsReported) {
  pc_b.write(pc_b.version(note_id(1), "<p>hello</p>", 10));
  pc_b.head.kept["padding"] = std::string(kHeadFileMaxBytes, 'x');
  pc_b.publish();
  EXPECT_FALSE(pull_ok());
  EXPECT_FALSE(exists(note_id(1)));
  EXPECT_EQ(report.refused, std::vector<std::string>{*sync_path_head_file(kStack, kPcB)});

  pc_b.head.kept.erase("padding");
  pc_b.publish();
  EXPECT_FALSE(pull_ok());
  EXPECT_TRUE(exists(note_id(1)));
  EXPECT_TRUE(report.refused.empty());
}

TEST_F(StackPullTest, AFewDeletionsApplyAndManyWaitForTheUser) {
  const auto versions = from_b(12);
  pc_b.write(pc_b.tombstone(versions[0], 100));
  pc_b.write(pc_b.tombstone(versions[1], 100));
  pc_b.publish();
  EXPECT_FALSE(pull_ok());  // 2 of 12 is not more than a fifth
  EXPECT_FALSE(exists(versions[0].id));
  EXPECT_FALSE(exists(versions[1].id));
  EXPECT_FALSE(report.kept_pull_record);

  // Three more of the ten left is more than a fifth.
  for (int i = 2; i < 5; ++i) pc_b.write(pc_b.tombstone(versions[static_cast<std::size_t>(i)], 200));
  pc_b.publish();
  const Peer before = state.cursors.at(kPcB);
  EXPECT_FALSE(pull_ok());
  for (int i = 2; i < 5; ++i) EXPECT_TRUE(exists(versions[static_cast<std::size_t>(i)].id));
  ASSERT_TRUE(report.kept_pull_record);
  EXPECT_EQ(report.kept_pull_record->notes, (std::vector{note_id(3), note_id(4), note_id(5)}));
  EXPECT_EQ(report.kept_pull_record->devices, (std::vector<HeldDeletions::Device>{{kPcB, "PC PCB"}}));
  EXPECT_EQ(state.cursors.at(kPcB), before);

  // The user keeps one and lets two go.
  const DeletionAnswer answer{.keep = {note_id(3)}, .release = {note_id(4), note_id(5)}};
  EXPECT_FALSE(pull_ok(answer));
  EXPECT_TRUE(report.pull_complete);
  EXPECT_FALSE(report.kept_pull_record);
  EXPECT_TRUE(exists(note_id(3)));
  EXPECT_FALSE(changes(note_id(3)).empty());  // written again, later than the deletion
  EXPECT_FALSE(exists(note_id(4)));
  EXPECT_FALSE(exists(note_id(5)));
}

TEST_F(StackPullTest, ALiveCopyThatSawTheDeletionWins) {
  const NoteFile v = pc_b.version(note_id(1), "<p>one</p>", 1);
  pc_b.write(v);
  pc_b.publish();
  EXPECT_FALSE(pull_ok());
  // C deleted it; B, having seen that, brought it back.
  NoteFile dead = pc_c.tombstone(v, 5);
  pc_c.write(dead);
  pc_c.publish();
  NoteFile revived = pc_b.version(note_id(1), "<p>back</p>", 9);
  revived.vv[kPcC] = at(5);
  pc_b.write(revived);
  pc_b.publish();
  EXPECT_FALSE(pull_ok());
  EXPECT_EQ(body_of(note_id(1)), "back");
}

TEST_F(StackPullTest, FiftyOneDeletionsInTenThousandNotesWait) {
  // The guard counts rows; the notes need no bodies for it.
  exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
       "INSERT INTO notes (id, stack_id, created_at, modified_at, touched_at) SELECT "
       "'01HZZZZZZZZZZZZZZZZ' || substr('0000000' || i, -7), ?1, '2026-01-01T00:00:00.000Z', "
       "'2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z' FROM n",
       {kStack});
  for (int i = 1; i <= 51; ++i) pc_b.write(pc_b.tombstone(pc_b.version(note_id(i), "<p>x</p>", 1), 2));
  pc_b.publish();
  EXPECT_FALSE(pull_ok());
  ASSERT_TRUE(report.kept_pull_record);
  EXPECT_EQ(report.kept_pull_record->notes.size(), 51u);
  EXPECT_EQ(count("SELECT count(*) FROM notes"), 10000);

  // The user answered for one: fifty are not too many.
  EXPECT_FALSE(pull_ok(DeletionAnswer{.keep = {note_id(51)}, .release = {}}));
  EXPECT_FALSE(report.kept_pull_record);
  EXPECT_EQ(count("SELECT count(*) FROM notes"), 9950);
}

TEST_F(StackPullTest, TheByteBudgetPutsNotesOffToTheNextPull) {
  // Three pictures of 24 MB fill the budget; the second note waits.
  std::string html;
  for (char fill : {'a', 'b', 'c'}) html += img(put_picture(png_bytes(24'000'000, fill)));
  pc_b.write(pc_b.version(note_id(1), html, 1));
  pc_b.write(pc_b.version(note_id(2), "<p>small</p>", 2));
  pc_b.publish();
  EXPECT_FALSE(pull_ok());
  EXPECT_TRUE(report.more_to_fetch);
  EXPECT_EQ(report.pictures_received, 3u);
  EXPECT_EQ(count("SELECT count(*) FROM note_attachments WHERE note_id = ?1", {note_id(1)}), 3);
  EXPECT_FALSE(exists(note_id(2)));
  EXPECT_EQ(state.cursors.at(kPcB).read, 1u);

  EXPECT_FALSE(pull_ok());
  EXPECT_FALSE(report.more_to_fetch);
  EXPECT_TRUE(exists(note_id(2)));
  EXPECT_EQ(state.cursors.at(kPcB).read, 2u);
}

TEST_F(StackPullTest, APictureThatIsNotItsNameIsRefusedForADay) {
  const std::string good = png_bytes(100, 'p');
  const std::string hash = sha256_hex(good);
  pc_b.put(*sync_path_blob(kStack, hash), png_bytes(100, 'q'));  // other bytes under its name
  pc_b.write(pc_b.version(note_id(1), "<p>see</p>" + img(hash), 1));
  pc_b.publish();
  EXPECT_FALSE(pull_ok());
  EXPECT_TRUE(exists(note_id(1)));  // the note does not wait for its picture
  EXPECT_EQ(report.pictures_received, 0u);
  EXPECT_EQ(count("SELECT count(*) FROM attachments"), 0);
  EXPECT_EQ(text("SELECT refused_at FROM sync_expected WHERE sha256 = ?1", {hash}), time_format_stamp(now));

  // Within the day nobody asks for it again; after it, the right bytes arrive.
  pc_b.put(*sync_path_blob(kStack, hash), good);
  const std::string blob = *sync_path_blob(kStack, hash);
  auto gets_of_blob = [&] {
    const auto calls = drive->calls();
    return std::ranges::count(calls, testing::DriveCall{DriveOp::get, blob});
  };
  drive->clear_calls();
  now += std::chrono::seconds{86'400} - std::chrono::milliseconds{1};
  EXPECT_FALSE(pull_ok());
  EXPECT_EQ(gets_of_blob(), 0);
  now += std::chrono::milliseconds{1};
  EXPECT_FALSE(pull_ok());
  EXPECT_EQ(gets_of_blob(), 1);
  EXPECT_EQ(report.pictures_received, 1u);
  EXPECT_EQ(count("SELECT count(*) FROM sync_expected"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM note_attachments WHERE note_id = ?1 AND hash = ?2", {note_id(1), hash}), 1);
  EXPECT_EQ(count("SELECT count(*) FROM sync_blob WHERE stack_id = ?1 AND sha256 = ?2", {kStack, hash}), 1);
}

TEST_F(StackPullTest, AMissingPictureIsAskedForAtEveryPullOncePerPull) {
  const std::string bytes = png_bytes(64, 'm');
  const std::string hash = sha256_hex(bytes);
  pc_b.write(pc_b.version(note_id(1), img(hash), 1));
  pc_b.write(pc_b.version(note_id(2), "<p>same picture</p>" + img(hash), 2));
  pc_b.publish();
  drive->clear_calls();
  EXPECT_FALSE(pull_ok());
  const std::string blob = *sync_path_blob(kStack, hash);
  EXPECT_EQ(std::ranges::count(drive->calls(), testing::DriveCall{DriveOp::get, blob}), 1);
  EXPECT_EQ(text("SELECT coalesce(refused_at, 'none') FROM sync_expected WHERE sha256 = ?1", {hash}), "none");

  pc_b.put(blob, bytes);
  EXPECT_FALSE(pull_ok());  // the retry at the end of the pull fetches it
  EXPECT_EQ(report.pictures_received, 1u);
  EXPECT_EQ(count("SELECT count(*) FROM note_attachments WHERE hash = ?1", {hash}), 2);
}

TEST_F(StackPullTest, ADriveFailureStopsThePullAndKeepsTheOldState) {
  pc_b.write(pc_b.version(note_id(1), "<p>one</p>", 1));
  pc_b.write(pc_b.version(note_id(2), "<p>two</p>", 2));
  pc_b.publish();
  const std::string second = *sync_path_note_file(kStack, kPcB, note_id(2));
  for (const DriveError& error : {DriveError::offline(), DriveError::rate_limited(std::chrono::seconds{3}),
                                  DriveError::sign_in_refused(), DriveError::failed("drive: get failed")}) {
    drive->fail(DriveFault{.op = DriveOp::get, .path = second, .nth = std::nullopt, .error = error});
    auto stopped = pull();
    ASSERT_TRUE(stopped && stopped->stopped);
    EXPECT_EQ(*stopped->stopped, error);
    EXPECT_TRUE(state.cursors.empty() || state.cursors.at(kPcB).read == 0);
    drive->clear_faults();
  }
  EXPECT_FALSE(exists(note_id(1)));  // nothing is applied before every folder was read
  EXPECT_FALSE(pull_ok());
  EXPECT_TRUE(exists(note_id(2)));
}

TEST_F(StackPullTest, APeerOwingTensOfThousandsIsSortedAtACostThatGrowsWithTheCount) {
  Peer peer;
  for (int i = 0; i < 6; ++i) (i % 2 == 0 ? peer.retry : peer.pending).push_back(note_id(i));
  peer.retry.push_back(note_id(1));  // retried and pending: fetched with the pending ones
  EXPECT_EQ(sync_pull_retried_only(peer), (std::set<std::string, std::less<>>{note_id(0), note_id(2), note_id(4)}));

  // 30,000 retried and 30,000 pending notes, none on the drive: the pull sorts
  // them all before its first get, which fails, so the sorting is what costs.
  constexpr int kOwed = 30'000;
  Peer owes;
  for (int i = 0; i < kOwed; ++i) owes.retry.push_back(note_id(1'000'000 + i));
  for (int i = 0; i < kOwed; ++i) owes.pending.push_back(note_id(2'000'000 + i));
  state.cursors[kPcB] = owes;
  pc_b.publish();
  drive->fail(DriveFault{.op = DriveOp::get, .path = *sync_path_note_file(kStack, kPcB, note_id(2'000'000)),
                         .nth = std::nullopt, .error = DriveError::offline()});
  const auto started = std::chrono::steady_clock::now();
  auto stopped = pull();
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(stopped && stopped->stopped);
  EXPECT_EQ(*stopped->stopped, DriveError::offline());
  // Under a second here; comparing every retried note with every pending one
  // took minutes.
  EXPECT_LT(took, std::chrono::seconds{60});
}

struct HostileCase {
  const char* name;
  std::function<std::string(const NoteFile& good, const NoteFile& other)> bytes;
};

TEST_F(StackPullTest, HostileNoteFilesAreNeverAppliedAndAGoodOneLaterConverges) {
  const NoteFile other = pc_b.version(note_id(9), "<p>bystander</p>", 1);
  pc_b.write(other);
  pc_b.write(pc_b.version(note_id(1), "<p>first</p>", 1));
  pc_b.publish();
  EXPECT_FALSE(pull_ok());

  const HostileCase cases[] = {
      {"truncated", [](const NoteFile& g, const NoteFile&) { auto t = sync_note_file_write(g); return t.substr(0, t.size() - 9); }},
      {"not json", [](const NoteFile&, const NoteFile&) { return std::string("{\"fmt\":1,\"id\":"); }},
      {"wrong types", [](const NoteFile&, const NoteFile&) {
         return std::string(R"({"fmt":1,"id":["x"],"author":7,"vv":"no","body":{"value":12}})");
       }},
      {"huge numbers", [](const NoteFile& g, const NoteFile&) {
         auto t = sync_note_file_write(g);
         return t.replace(t.find("\"fmt\":1"), 7, "\"fmt\":1e999");
       }},
      {"dot-dot id", [](const NoteFile& g, const NoteFile&) {
         NoteFile bad = g;
         bad.id = "../../../../etc/passwd";
         return sync_note_file_write(bad);
       }},
      {"not a ulid", [](const NoteFile& g, const NoteFile&) {
         NoteFile bad = g;
         bad.id = "hello";
         return sync_note_file_write(bad);
       }},
      // The file of note 1 carries a deletion of note 9.
      {"another note's id", [&](const NoteFile&, const NoteFile& o) {
         NoteFile bad = pc_b.tombstone(o, 6);
         return sync_note_file_write(bad);
       }},
  };
  int t = 10;
  std::string expected = "first";
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string edit = "edit " + std::to_string(t);
    const NoteFile good = pc_b.version(note_id(1), "<p>" + edit + "</p>", t++);
    pc_b.write_bytes(good.id, c.bytes(good, other), good.vv);
    pc_b.publish();
    EXPECT_FALSE(pull_ok());
    EXPECT_EQ(body_of(note_id(1)), expected);
    EXPECT_EQ(body_of(note_id(9)), "bystander");
    EXPECT_EQ(state.cursors.at(kPcB).retry, std::vector<std::string>{note_id(1)});
    EXPECT_LT(state.cursors.at(kPcB).read, state.cursors.at(kPcB).seq);

    // The PC mends its file: the next pull takes it in.
    pc_b.put(*sync_path_note_file(kStack, kPcB, good.id), sync_note_file_write(good));
    EXPECT_FALSE(pull_ok());
    expected = edit;
    EXPECT_EQ(body_of(note_id(1)), expected);
    EXPECT_TRUE(state.cursors.at(kPcB).retry.empty());
    EXPECT_EQ(state.cursors.at(kPcB).read, state.cursors.at(kPcB).seq);
  }
}

TEST_F(StackPullTest, HostileHeadsCountAsUnchanged) {
  pc_b.write(pc_b.version(note_id(1), "<p>first</p>", 1));
  pc_b.publish();
  EXPECT_FALSE(pull_ok());
  const Peer before = state.cursors.at(kPcB);

  pc_b.write(pc_b.tombstone(pc_b.version(note_id(1), "<p>first</p>", 1), 5));
  const std::string good = sync_head_file_write(pc_b.head);
  HeadFile claims_c = pc_b.head;
  claims_c.device = kPcC;
  HeadFile wraps = pc_b.head;
  wraps.seq = 9'223'372'036'854'775'808ULL;
  HeadFile entry_wraps = pc_b.head;
  entry_wraps.entries.back().seq = 9'223'372'036'854'775'808ULL;
  const std::pair<const char*, std::string> heads[] = {
      {"truncated", good.substr(0, good.size() / 2)},
      {"not json", "]["},
      {"another PC's head", sync_head_file_write(claims_c)},
      {"a seq past the largest", sync_head_file_write(wraps)},
      {"an entry past the largest", sync_head_file_write(entry_wraps)},
  };
  const std::string path = *sync_path_head_file(kStack, kPcB);
  for (const auto& [name, bytes] : heads) {
    SCOPED_TRACE(name);
    pc_b.put(path, bytes);
    EXPECT_FALSE(pull_ok());
    EXPECT_TRUE(exists(note_id(1)));
    EXPECT_EQ(state.cursors.at(kPcB).read, before.read);
  }
  // A head that needs a newer program stops the pull.
  std::string newer = good;
  pc_b.put(path, newer.replace(newer.find("\"fmt\":1"), 7, "\"fmt\":2"));
  auto stopped = pull();
  ASSERT_TRUE(stopped && stopped->stopped);
  EXPECT_EQ(*stopped->stopped, DriveError::too_new());

  pc_b.put(path, good);
  EXPECT_FALSE(pull_ok());
  EXPECT_FALSE(exists(note_id(1)));
}

TEST_F(StackPullTest, FoldersThatAreNoDeviceAreNeverRead) {
  // A folder named like no device, and this PC's own folder, both with heads.
  pc_b.write(pc_b.version(note_id(1), "<p>x</p>", 1));
  pc_b.put(std::string("stacks/") + kStack + "/devices/not-a-device-at-all-000000/head.json",
           sync_head_file_write(pc_b.head));
  OtherPc self{*drive, device()};
  self.write(self.version(note_id(2), "<p>y</p>", 1));
  self.publish();
  drive->clear_calls();
  EXPECT_FALSE(pull_ok());
  EXPECT_EQ(drive->count(DriveOp::get), 0u);  // PC B's folder, listed, has no head
  EXPECT_EQ(drive->count(DriveOp::list), 2u);
  EXPECT_TRUE(state.cursors.empty());
}

TEST_F(StackPullTest, CatchUpReadsThisPcsOwnFilesBackNewestBodyFirst) {
  // This PC wrote the note last; the store was restored from before it existed.
  OtherPc self{*drive, device()};
  const NoteFile older = pc_b.version(note_id(1), "<p>older</p>", 1);
  pc_b.write(older);
  pc_b.publish();
  NoteFile mine = self.version(note_id(1), "<p>mine</p>", 5);
  mine.vv[kPcB] = at(1);
  self.write(mine);
  self.head.stack.name = {Stamp{at(5), device()}, "Restored name", {}};
  self.publish();
  ASSERT_TRUE(store_write(store(), [&](Connection& c) { return sync_note_base_save(c, kStack, older); }));

  mode = RecoveryMode::catch_up;
  state.recover = RecoveryMode::catch_up;
  recovery_set = {note_id(1)};
  recovery_listing = {{device(), {note_id(1)}}, {kPcB, {note_id(1)}}};
  EXPECT_FALSE(pull_ok());
  EXPECT_EQ(body_of(note_id(1)), "mine");
  EXPECT_EQ(count("SELECT count(*) FROM notes"), 1);  // no conflict copy of the older body
  EXPECT_EQ(report.notes_fetched, 2u);
  EXPECT_EQ(text("SELECT name FROM stacks WHERE id = ?1", {kStack}), "Restored name");
  EXPECT_EQ(mode, RecoveryMode::none);
  EXPECT_EQ(state.recover, RecoveryMode::none);
  EXPECT_TRUE(recovery_set.empty());
  EXPECT_FALSE(state.cursors.contains(device()));
}

TEST_F(StackPullTest, ANoteWrittenAfterTheRecoveryListingStillArrives) {
  // The recovery prelude listed PC B's folder with note 1 only; B then wrote
  // note 2 and a head that lists no entry (no peer of B was fresh), so only
  // the device's own note listing names note 2.
  pc_b.write(pc_b.version(note_id(1), "<p>one</p>", 1));
  pc_b.write(pc_b.version(note_id(2), "<p>two</p>", 2));
  pc_b.head.entries.clear();
  pc_b.head.floor = pc_b.head.seq;
  pc_b.publish();
  mode = RecoveryMode::catch_up;
  state.recover = RecoveryMode::catch_up;
  recovery_listing = {{kPcB, {note_id(1)}}};
  EXPECT_FALSE(pull_ok());
  EXPECT_TRUE(exists(note_id(1)));
  EXPECT_TRUE(exists(note_id(2)));
  EXPECT_EQ(state.cursors.at(kPcB).read, 2u);
}

TEST_F(StackPullTest, ARecoveryEndsOnlyWithAPullThatPutNothingOff) {
  // A picture that fills the budget alone (and is then refused as too large).
  pc_b.write(pc_b.version(note_id(1), img(put_picture(png_bytes(67'108'864, 'z'))), 1));
  pc_b.write(pc_b.version(note_id(2), "<p>later</p>", 2));
  pc_b.publish();
  mode = RecoveryMode::rejoin;
  state.recover = RecoveryMode::rejoin;
  EXPECT_FALSE(pull_ok());
  EXPECT_EQ(state.recover, RecoveryMode::rejoin);
  EXPECT_FALSE(pull_ok());
  EXPECT_EQ(state.recover, RecoveryMode::none);
  EXPECT_TRUE(exists(note_id(2)));
}

}  // namespace
}  // namespace quillory::pull_test
