// Peer records after a pull, and the transaction that settles the pull.
#include "core/sync/cycle/peer_after_pull.h"

#include <gtest/gtest.h>

#include "core/sync/cycle/change_log_marks.h"
#include "core/sync/cycle/pull_settle.h"
#include "core/sync/cycle/sync_write_test_fixture.h"
#include "core/sync/sync_note_base.h"
#include "core/sync/sync_note_files.h"

namespace quillory::sync_write_test {
namespace {

// Two fixed ids shared by the tests below; they differ only in the last character, so kNote1 sorts
// before kNote2 in maps keyed by note id.
constexpr const char* kNote1 = "01HZZZZZZZZZZZZZZZZZZZNTE1";
constexpr const char* kNote2 = "01HZZZZZZZZZZZZZZZZZZZNTE2";

// A pull from kOther whose head was read at `seq` and lists no entries. In `retry` a note id maps
// to the seq it is owed under, or to nullopt when it is owed without one.
DevicePull with_head(std::uint64_t seq, NoteSeqs retry) {
  DevicePull pull;
  pull.device = kOther;
  pull.head.emplace();
  pull.head->device = kOther;
  pull.head->seq = seq;
  pull.retry = std::move(retry);
  return pull;
}

// The expected cursor is the head's seq, or one below the lowest seq still owed. With the head at
// 9 and a note owed under 7 it is 6, and the nullopt beside it plays no part. A note owed under 0
// gives 0, because subtracting one from an unsigned zero would yield a huge cursor that skips
// everything.
TEST(PeerAfterPull, TheReadCursorStopsBelowTheFirstNoteOwedUnderASeq) {
  struct Case {
    const char* name;
    NoteSeqs retry;
    std::uint64_t read;
  } const cases[] = {
      {"nothing owed", {}, 9},
      {"seq 7 missing", {{kNote1, 7}, {kNote2, std::nullopt}}, 6},
      {"only retries without a seq", {{kNote1, std::nullopt}}, 9},
      {"seq 0 does not wrap", {{kNote1, 0}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PeerMap cursors;
    sync_pull_peers_rewrite({with_head(9, c.retry)}, {}, cursors);
    EXPECT_EQ(cursors.at(kOther).read, c.read);
    // Each note put off is remembered by id, with or without a seq; the seq only shows in where
    // the cursor stops.
    EXPECT_EQ(cursors.at(kOther).retry.size(), c.retry.size());
  }
}

TEST(PeerAfterPull, AnUnreadHeadKeepsTheRecordButTakesTheOrderTag) {
  Peer old;
  old.read = 3;
  old.retry = {kNote1};
  old.kept[kNote1] = VersionVector{{kOther, at(1)}};
  // This pull has no head, so nothing is known to have been read: the cursor, retries and kept
  // versions must come out as they went in.
  DevicePull pull;
  pull.device = kOther;
  pull.peer = old;
  pull.order = PulledOrder{"tag-2", std::nullopt};  // did not parse: remembered all the same
  PeerMap cursors;
  sync_pull_peers_rewrite({pull}, {}, cursors);
  // Comparing whole records catches a change to a field other than the order tag too.
  Peer expected = old;
  expected.order = "tag-2";
  EXPECT_EQ(cursors.at(kOther), expected);

  // With a head: kept entries go with their retry, or when re-stamped.
  DevicePull read = with_head(4, {{kNote1, std::nullopt}, {kNote2, std::nullopt}});
  read.peer = old;
  read.peer.kept[kNote2] = VersionVector{{kOther, at(2)}};
  // Both notes are still in the retry list and both have a kept version, so kNote2 loses its entry
  // only because it is named as re-stamped, while kNote1 stays.
  sync_pull_peers_rewrite({read}, {kNote2}, cursors);
  EXPECT_EQ(cursors.at(kOther).kept.size(), 1u);
  EXPECT_TRUE(cursors.at(kOther).kept.contains(kNote1));
}

// Zero padding gives the ids equal length and makes text order match number order, so numbered(0)
// is the first id in a set. `n` may have at most seven digits, or the padding count would wrap.
std::string numbered(int n) {
  const std::string digits = std::to_string(n);
  return "01HZZZZZZZZZZZZZZZZ" + std::string(7 - digits.size(), '0') + digits;
}

// A record longer than its reader takes would be read back as nothing, and
// the PC's notes fetched again from the first, for ever.
TEST(PeerAfterPull, ARecordTooLongForItsReaderIsShortenedWithoutLosingItsPlace) {
  // The sizes are set up so that each stage of the shortening shows: 300 ids waiting, 100 owed
  // under seqs 300 to 399, and one owed without a seq.
  DevicePull pull = with_head(500, {});
  pull.peer.head = "tag-1";
  for (int i = 0; i < 300; ++i) pull.waiting.insert(numbered(i));
  for (int i = 300; i < 400; ++i) pull.retry[numbered(i)] = static_cast<std::uint64_t>(i);  // owed under a seq
  pull.retry[numbered(400)] = std::nullopt;
  // Builds the unshortened record afresh for each case, because the fitting changes the map in
  // place. The cursor is 299, one below the first owed seq, and the only kept version belongs to
  // seq 399, the first one to go once owed notes are cut.
  const auto stored = [&] {
    PeerMap cursors;
    Peer& peer = cursors[kOther];
    peer = pull.peer;
    peer.read = 299;
    peer.pending.assign(pull.waiting.begin(), pull.waiting.end());
    for (const auto& [id, seq] : pull.retry) peer.retry.push_back(id);
    peer.kept[numbered(399)] = VersionVector{{kOther, at(1)}};
    return cursors;
  };
  // The exact length of the full text serves as the first limit, so that case also checks that a
  // record of precisely `max_bytes` is left alone.
  const std::size_t whole = json_write_peer_map(stored()).size();
  struct Case {
    const char* name;
    std::size_t max_bytes;
    bool pending_cut, retry_cut;
  } const cases[] = {
      {"fits", whole, false, false},
      {"pending cut", whole - 1'000, true, false},
      {"pending down to one, then the latest seqs", whole - 300 * 29 - 500, true, true},
  };
  // A pending id costs 29 bytes: 26 characters, two quotes and a comma. Saving 1,000 bytes
  // therefore takes about 35 ids. The last case asks for 9,200, while going down to one pending id
  // frees 299 times 29, or 8,671, so owed notes must go too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PeerMap cursors = stored();
    sync_pull_peers_fit({pull}, cursors, c.max_bytes);
    const Peer& fitted = cursors.at(kOther);
    const std::size_t bytes = json_write_peer_map(cursors).size();
    EXPECT_LE(bytes, c.max_bytes);
    EXPECT_GT(bytes + 200, c.max_bytes);  // no more cut than needed (a kept time goes with its id)
    // Dropping an owed note from the record is harmless only while the cursor stays below its seq,
    // since the head then names it again; the fitting must not move the cursor.
    EXPECT_EQ(fitted.read, 299u);
    // The first waiting id marks where the folder walk resumes, so the cut runs from the back and
    // leaves this one.
    EXPECT_EQ(fitted.pending.front(), numbered(0));
    EXPECT_EQ(fitted.pending.size() < 300, c.pending_cut);
    // Pending has to be down to a single id before the first owed note is dropped, hence the same
    // flag for both checks.
    EXPECT_EQ(fitted.pending.size() == 1, c.retry_cut);
    EXPECT_EQ(fitted.retry.size() < 101, c.retry_cut);
    // A cut walk lists the folder again: no head tag.
    EXPECT_EQ(fitted.head.has_value(), !c.pending_cut);
    // The retry without a seq and the earliest seqs stay; the latest go first, with their kept times.
    EXPECT_NE(std::ranges::find(fitted.retry, numbered(400)), fitted.retry.end());
    // Had the earliest seqs gone first, this one would be missing while 399 remained.
    EXPECT_NE(std::ranges::find(fitted.retry, numbered(300)), fitted.retry.end());
    EXPECT_EQ(fitted.kept.contains(numbered(399)), !c.retry_cut);
  }

  // With nothing of this pull left to shorten, the longest record goes whole.
  PeerMap others;
  // The repeated id makes this record about 5,800 bytes, well over the limit, and the empty pull
  // list offers no walk or seq from which its notes could be listed again. The empty record beside
  // it fits by itself and survives.
  others[kOther].retry.assign(200, numbered(1));
  others[numbered(9)] = Peer{};
  sync_pull_peers_fit({}, others, 1'000);
  EXPECT_EQ(others.size(), 1u);
  EXPECT_TRUE(others.contains(numbered(9)));
}

TEST(PeerAfterPull, AnOwnFileIsSupersededOnlyByAStrictlyLaterVersion) {
  OwnFile own;
  own.vv = {{kOther, at(1)}};
  OwnFile flagged = own;
  flagged.superseded = true;
  const std::vector<std::pair<std::string, OwnFile>> files = {{kNote2, own}, {kNote1, own}, {"01HZZZZZZZZZZZZZZZZZZZNTE3", flagged}};
  NoteVersions announced;
  announced[kNote1] = {own.vv};                                          // equal: not superseded
  announced[kNote2] = {VersionVector{{kOther, at(2)}}};                  // strictly later
  announced["01HZZZZZZZZZZZZZZZZZZZNTE3"] = {VersionVector{{kOther, at(2)}}};  // flagged already
  const auto superseded = sync_superseded_own_files(files, announced);
  ASSERT_EQ(superseded.size(), 1u);
  EXPECT_EQ(superseded[0].first, kNote2);

  // Retries under a seq are not announced; the files fetched are.
  DevicePull pull = with_head(5, {{kNote1, 4}});
  // The entry for kNote1 has the same seq as its retry, so it is left out. kNote2 is named by the
  // head and also arrives as a file, which gives it two announced versions, even though they are
  // equal, and one fetched version.
  pull.head->entries = {HeadEntry{kNote1, 4, {{kOther, at(9)}}, {}}, HeadEntry{kNote2, 5, {{kOther, at(3)}}, {}}};
  NoteFile fetched = bare_version(kNote2);
  fetched.vv = {{kOther, at(3)}};
  pull.notes = {fetched};
  const PulledVersions v = sync_pull_versions({pull});
  EXPECT_FALSE(v.announced.contains(kNote1));
  EXPECT_EQ(v.announced.at(kNote2).size(), 2u);
  EXPECT_EQ(v.fetched.at(kNote2).size(), 1u);
}

class PullSettleTest : public SyncWriteTest {};

TEST_F(PullSettleTest, DropsCoveredMarksFlagsOvertakenFilesAndSavesTheState) {
  const Note covered = create("<p>covered</p>", kStackB);
  const Note uncovered = create("<p>not covered</p>", kStackB);
  // Puts both notes in the same state: base and own file at version 5, and one change_log mark.
  // The rows left by creating the note are deleted first so that the counts below see only the
  // mark and the edit added later.
  for (const Note* n : {&covered, &uncovered}) {
    NoteFile base = bare_version(n->id);
    base.vv = {{kOther, at(5)}};
    auto saved = in_write([&](Connection& c) -> Status {
      QUILLORY_TRY(sync_note_base_save(c, kStackB, base));
      QUILLORY_TRY(quillory::exec(c, "DELETE FROM change_log WHERE note_id = ?1", {n->id}));
      QUILLORY_TRY(change_log_mark_upsert(c, device(), n->id, kStackB));
      OwnFile own;
      own.vv = base.vv;
      return sync_note_file_ref_set(c, kStackB, n->id, &own);
    });
    ASSERT_TRUE(saved) << saved.error().display();
  }
  // A local edit keeps the covered note pending.
  exec("INSERT INTO change_log (note_id, stack_id, op, fields, modified_at, device_id) "
       "VALUES (?1, ?2, 'upsert', 8, '2026-01-01T00:00:00.000Z', ?3)",
       {covered.id, kStackB, device()});

  // The base is at 5 for both notes. A fetched 5 covers it and a fetched 4 does not, so only the
  // first note should lose its mark.
  NoteVersions fetched;
  fetched[covered.id] = {VersionVector{{kOther, at(5)}}};  // equal covers
  fetched[uncovered.id] = {VersionVector{{kOther, at(4)}}};
  SyncStackState state;
  state.remote_folder = std::string("stacks/") + kStackB;
  state.last_pull_at = at(60);
  // Each pair carries the version its file had when it was judged overtaken. The second says 1
  // while the stored file is at 5, so the flag must not land on a file other than the one judged.
  const std::vector<std::pair<std::string, VersionVector>> superseded = {
      {covered.id, {{kOther, at(5)}}}, {uncovered.id, {{kOther, at(1)}}}};  // the second no longer matches
  ASSERT_TRUE(sync_pull_settle_tx(store(), kStackB, fetched, superseded, state));

  // Marks are the rows with fields = 0. The covered note loses its mark but keeps the edit row
  // with fields = 8, which still has to be pushed.
  EXPECT_EQ(count("SELECT count(*) FROM change_log WHERE note_id = ?1 AND fields = 0", {covered.id}), 0);
  EXPECT_EQ(count("SELECT count(*) FROM change_log WHERE note_id = ?1", {covered.id}), 1);
  EXPECT_EQ(count("SELECT count(*) FROM change_log WHERE note_id = ?1 AND fields = 0", {uncovered.id}), 1);
  auto refs = store_read(store(), [&](Connection& c) -> Result<std::pair<bool, bool>> {
    auto a = sync_note_file_ref_get(c, kStackB, covered.id);
    auto b = sync_note_file_ref_get(c, kStackB, uncovered.id);
    if (!a || !b) return fail(CoreError::internal());
    return std::pair((*a)->superseded, (*b)->superseded);
  });
  ASSERT_TRUE(refs);
  EXPECT_TRUE(refs->first);
  EXPECT_FALSE(refs->second);
  // The state is saved by the same call, with its time stored as stamp text.
  EXPECT_EQ(text("SELECT last_pull_at FROM sync_stack WHERE stack_id = ?1", {kStackB}), time_format_stamp(at(60)));
}

}  // namespace
}  // namespace quillory::sync_write_test
