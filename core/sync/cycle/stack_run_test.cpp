/*
 * Runs whole sync passes of one stack against a drive kept in a folder, then checks the run's
 * report, the files on the drive and the rows left in the store. A typical test adds a PC, creates
 * notes, runs once to settle, calls as_if_pulled, clears the recorded drive calls, changes one
 * thing and runs again. That order matters: the first run of a stack new to the PC is a rejoin,
 * and its writes would hide what the later run does. Several states are reached by editing rows or
 * drive files directly, since a normal pass would not produce them.
 */
#include "core/sync/cycle/stack_run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/crypto/sha256.h"
#include "core/sync/cycle/sync_run_test_fixture.h"
#include "core/sync/cycle/sync_stack_state.h"
#include "core/sync/files/head_file.h"
#include "core/sync/files/sync_paths.h"
#include "core/sync/note_file.h"

namespace quillory::sync_run_test {
namespace {

using std::chrono::milliseconds;
using testing::DriveCall;
// 24 * 60 * 60 * 1000 ms. The tests run at this distance and at one millisecond less, which pins
// both sides of the daily limits.
constexpr milliseconds kRunDay{86'400'000};

class StackRunTest : public SyncRunTest {
 protected:
  // A head that does not parse fails the test but does not end it: the caller goes on with a
  // default HeadFile, so later mismatches in the same test may only follow from this one.
  HeadFile drive_head(const Pc& pc) {
    auto got = pc.folder_drive.root();  // the file itself, read past the drive's hooks
    std::ifstream in(got / (device_folder(pc) + "/head.json"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto head = sync_head_file_parse(bytes);
    EXPECT_TRUE(head) << "head.json does not read";
    return head ? *head : HeadFile{};
  }
  // The read has two layers: the outer one is empty when the read failed, the inner one when the
  // stack has no state row. Either fails the test and yields a default state.
  SyncStackState state(Pc& pc) {
    auto s = store_read_sync_stack_state(pc.store(), kStack);
    EXPECT_TRUE(s && *s);
    return s && *s ? **s : SyncStackState{};
  }
  // A base that is not text comes back as "<null>", so a check can tell it from a base that is
  // empty text.
  std::string text_of(Pc& pc, const char* note_id) {
    SqlValue v = scalar(pc, "SELECT base FROM sync_note WHERE note_id = ?1", {note_id});
    return v.as_text() ? *v.as_text() : std::string("<null>");
  }
  // Changes of the stack still waiting in the log; a run that writes them to the drive brings this
  // to 0.
  std::int64_t pending(Pc& pc) { return count(pc, "SELECT count(*) FROM change_log WHERE stack_id = ?1", {kStack}); }
};

TEST_F(StackRunTest, RefusesStacksItDoesNotSync) {
  Pc& pc = add_pc();
  constexpr const char* kOff = "01J00000000000000000000FF1";
  exec(pc, "INSERT INTO stacks (id, name, sort, sync, created_at, modified_at) VALUES (?1, 'Off', 1, 'off', ?2, ?2)",
       {kOff, base_now()});

  // With no provider asked for, a stack that is off is an error, and the display text is checked
  // as well as the code.
  auto off_any = sync_stack_run(pc.store(), pc.drive, kOff, std::nullopt, base_now(), std::nullopt);
  ASSERT_FALSE(off_any);
  EXPECT_EQ(off_any.error().code(), ErrorCode::invalid_input);
  EXPECT_EQ(off_any.error().display(), CoreError::invalid_input("this stack does not sync").display());

  // When the caller names a provider the stack is not set to, the run succeeds but holds no
  // report. That is how a caller tells "not mine to sync" from a failure.
  auto off_wanted = sync_stack_run(pc.store(), pc.drive, kOff, StackSync::drive, base_now(), std::nullopt);
  ASSERT_TRUE(off_wanted);
  EXPECT_FALSE(*off_wanted);
  auto other_provider = sync_stack_run(pc.store(), pc.drive, kStack, StackSync::onedrive, base_now(), std::nullopt);
  ASSERT_TRUE(other_provider);
  EXPECT_FALSE(*other_provider);

  auto missing = sync_stack_run(pc.store(), pc.drive, "01J00000000000000000000NN1", std::nullopt, base_now(),
                                std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), ErrorCode::not_found);
  // All four calls above must be turned down before the drive is touched.
  EXPECT_EQ(pc.folder_drive.calls().size(), 0u);
}

TEST_F(StackRunTest, FirstRunWritesEveryNoteAndTheHeadThenNothingUntilADayPasses) {
  Pc& pc = add_pc();
  const Note a = note(pc, "<p>alpha</p>");
  const Note b = note(pc, "<p>beta</p>");

  SyncRunReport first = run_ok(pc);
  EXPECT_EQ(first.stop_reason, std::nullopt);
  EXPECT_EQ(first.notes_written, 2u);
  EXPECT_TRUE(first.notes_and_tags_changed);  // a stack new here runs as a rejoin
  const std::string notes = device_folder(pc) + "/notes/";
  EXPECT_EQ(drive_files(),
            (std::set<std::string>{device_folder(pc) + "/head.json", notes + a.id + ".json", notes + b.id + ".json"}));
  EXPECT_EQ(pending(pc), 0);

  const SyncStackState s = state(pc);
  // The two notes take the numbers 1 and 2, so the head ends at 2, here and in the file on the
  // drive.
  EXPECT_EQ(s.head_seq, 2u);
  EXPECT_EQ(s.remote_folder, std::string("stacks/") + kStack);
  ASSERT_TRUE(s.head_etag);
  // The hash of each distinct head this PC wrote is remembered; one head has been written so far.
  ASSERT_EQ(s.own_hashes.size(), 1u);
  const HeadFile head = drive_head(pc);
  EXPECT_EQ(head.device, pc.device());
  EXPECT_EQ(head.seq, 2u);
  EXPECT_EQ(head.floor, 2u);  // no peer yet: nothing to list
  EXPECT_TRUE(head.entries.empty());
  EXPECT_EQ(head.written_at, base_now());
  EXPECT_EQ(texts(pc, "SELECT file_ref FROM sync_note WHERE stack_id = ?1 ORDER BY json_extract(file_ref, '$.seq')",
                  {kStack})
                .size(),
            2u);

  // The settled state is needed here, and the recorded calls of the first run must go, or its
  // writes would be counted below.
  as_if_pulled(pc);
  pc.folder_drive.clear_calls();
  SyncRunReport second = run_ok(pc, later(kRunDay - milliseconds{1}));
  EXPECT_EQ(second.notes_written, 0u);
  EXPECT_FALSE(second.notes_and_tags_changed);
  EXPECT_EQ(writes(pc), 0u);

  // A day after it was written the unchanged head is written again, only its time new.
  SyncRunReport third = run_ok(pc, later(kRunDay));
  EXPECT_EQ(third.notes_written, 0u);
  EXPECT_EQ(pc.folder_drive.count(DriveOp::put), 1u);
  HeadFile rewritten = drive_head(pc);
  EXPECT_EQ(rewritten.written_at, later(kRunDay));
  rewritten.written_at = head.written_at;
  EXPECT_EQ(rewritten.seq, head.seq);
  EXPECT_EQ(rewritten.entries, head.entries);
  // The new time changes the head's bytes, so a second hash joins the first although the numbering
  // and entries are the same.
  EXPECT_EQ(state(pc).own_hashes.size(), 2u);
}

// The PC's display name goes: its head keeps the name it carried, so the
// head is as it was and stays unwritten until its day is up, and then keeps
// the name again.
TEST_F(StackRunTest, AHeadWithoutADisplayNameKeepsTheNameItHad) {
  Pc& pc = add_pc();
  // The column holds JSON, so the name carries its own quotes inside the SQL string.
  exec(pc, "INSERT INTO settings (key, json) VALUES ('device_name', '\"Desk\"')");
  note(pc, "<p>one</p>");
  run_ok(pc);
  as_if_pulled(pc);
  ASSERT_EQ(drive_head(pc).name, "Desk");

  exec(pc, "DELETE FROM settings WHERE key = 'device_name'");
  pc.folder_drive.clear_calls();
  // One hour on, well inside the day. Had the missing name counted as a change, the head would be
  // written now and not at the end of the day.
  run_ok(pc, later(milliseconds{3'600'000}));
  EXPECT_EQ(writes(pc), 0u);
  run_ok(pc, later(kRunDay));
  EXPECT_EQ(pc.folder_drive.count(DriveOp::put), 1u);
  const HeadFile rewritten = drive_head(pc);
  EXPECT_EQ(rewritten.written_at, later(kRunDay));
  EXPECT_EQ(rewritten.name, "Desk");
}

TEST_F(StackRunTest, HeadWrittenByACopyOfTheStoreStopsBeforeAnythingIsWritten) {
  Pc& pc = add_pc();
  note(pc, "<p>one</p>");
  run_ok(pc);
  as_if_pulled(pc);

  // Another store under this device's id wrote further.
  HeadFile theirs = drive_head(pc);
  // The store knows its own head as 1, so a 9 under the same device id cannot have come from it.
  theirs.seq = 9;
  const std::string head_path = device_folder(pc) + "/head.json";
  ASSERT_TRUE(pc.folder_drive.put(head_path, sync_head_file_write(theirs)));

  const Note fresh = note(pc, "<p>two</p>");
  pc.folder_drive.clear_calls();
  SyncRunReport report = run_ok(pc);
  EXPECT_EQ(report.stop_reason, DriveError::copied_store());
  EXPECT_EQ(writes(pc), 0u);
  // The new note's change must stay in the log: nothing was written, and losing the row would
  // leave the edit unannounced.
  EXPECT_EQ(count(pc, "SELECT count(*) FROM change_log WHERE note_id = ?1", {fresh.id}), 1);
  EXPECT_EQ(state(pc).head_seq, 1u);
}

TEST_F(StackRunTest, StoreThatLostItsSyncStateContinuesTheDrivesNumbering) {
  Pc& pc = add_pc();
  note(pc, "<p>one</p>");
  note(pc, "<p>two</p>");
  run_ok(pc);
  // Both tables go, so the store no longer knows which numbers it has used. The head on the drive,
  // at 2, is the only record left.
  exec(pc, "DELETE FROM sync_stack");
  exec(pc, "DELETE FROM sync_note");

  const Note third = note(pc, "<p>three</p>");
  SyncRunReport report = run_ok(pc);
  EXPECT_EQ(report.stop_reason, std::nullopt);
  EXPECT_EQ(report.notes_written, 3u);  // the rejoin writes every note again
  // The drive's 2 plus three notes written again gives 5. Starting over from 1 would reuse numbers
  // other PCs may have read already.
  EXPECT_EQ(state(pc).head_seq, 5u);
  EXPECT_EQ(drive_head(pc).seq, 5u);
  // The order among the three notes is not fixed, so the new one may get 3, 4 or 5. The next check
  // makes sure that none got less than 3.
  EXPECT_GE(count(pc, "SELECT json_extract(file_ref, '$.seq') FROM sync_note WHERE note_id = ?1", {third.id}), 3);
  EXPECT_EQ(count(pc, "SELECT min(json_extract(file_ref, '$.seq')) FROM sync_note"), 3);
}

TEST_F(StackRunTest, OwnHeadThatDoesNotReadIsNoHeadButANewerFormatStops) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<DriveError> stop;
  };
  // The first three heads are damaged and count as absent, so the run goes on. The last one parses
  // but names a later format, which must stop the run before it overwrites a file it cannot
  // understand.
  for (const Case& c : {
           Case{"truncated", R"({"fmt":1,"device":")", std::nullopt},
           Case{"not json", "\x01\x02", std::nullopt},
           Case{"seq past the signed range", "", std::nullopt},
           Case{"newer format", R"({"fmt":2})", DriveError::too_new()},
       }) {
    SCOPED_TRACE(c.name);
    Pc& pc = add_pc();
    note(pc, "<p>one</p>");
    run_ok(pc);
    as_if_pulled(pc);
    // The case with the large seq needs the device id, known only once add_pc has run, so its text
    // is built here. Its number is 2^64 - 1: it fits an unsigned 64-bit integer but is past the
    // signed maximum of 2^63 - 1.
    std::string bytes = c.bytes;
    if (bytes.empty()) {
      bytes = R"({"fmt":1,"device":")" + pc.device() + R"(","seq":18446744073709551615})";
    }
    const std::string head_path = device_folder(pc) + "/head.json";
    pc.folder_drive.replace_get(head_path, bytes);
    note(pc, "<p>two</p>");

    SyncRunReport report = run_ok(pc);
    EXPECT_EQ(report.stop_reason, c.stop);
    // With a damaged head the run carries on from the store's own number: 1 becomes 2 for the new
    // note. With a newer format the note stays unwritten and the number stays 1.
    EXPECT_EQ(report.notes_written, c.stop ? 0u : 1u);
    EXPECT_EQ(state(pc).head_seq, c.stop ? 1u : 2u);
  }
}

// Kept peer records longer than their reader takes start over from nothing
// (every PC read again), and the run says they could not be read.
TEST_F(StackRunTest, PeerRecordsTooLongToReadAreReported) {
  Pc& pc = add_pc();
  note(pc, "<p>one</p>");
  run_ok(pc);
  as_if_pulled(pc);
  // The name alone is as long as the limit, so the record is past it whatever the rest adds. It is
  // still well-formed JSON, so its length is what gets it refused.
  const std::string peer = std::string(R"({"01HZZZZZZZZZZZZZZZZZZZZPCB":{"read":4,"name":")") +
                           std::string(kCursorsMaxBytes, 'n') + R"("}})";
  exec(pc, "UPDATE sync_stack SET cursors = ?2 WHERE stack_id = ?1", {kStack, peer});
  EXPECT_EQ(run_ok(pc).refused, std::vector<std::string>{"cursors"});
  // The first run replaced the record, so the second finds one it can read and has nothing to
  // report.
  EXPECT_TRUE(run_ok(pc).refused.empty());
}

TEST_F(StackRunTest, NinetyDaysWithoutAPullRejoin) {
  Pc& pc = add_pc();
  note(pc, "<p>one</p>");
  run_ok(pc);
  as_if_pulled(pc);
  // 90 * 86,400,000 ms. Exactly ninety days does not rejoin yet; one millisecond more does.
  constexpr milliseconds kNinetyDays{7'776'000'000};
  EXPECT_FALSE(run_ok(pc, later(kNinetyDays)).notes_and_tags_changed);
  // That run pulled and so moved the last pull; put it back for the next one.
  as_if_pulled(pc);
  EXPECT_TRUE(run_ok(pc, later(kNinetyDays + milliseconds{1})).notes_and_tags_changed);
  // The pull found nothing more to fetch, so the rejoin ended with that run.
  EXPECT_EQ(state(pc).recover, RecoveryMode::none);
}

TEST_F(StackRunTest, CatchUpPassWritesNothingWhileThePullHasMoreToDo) {
  Pc& pc = add_pc();
  note(pc, "<p>one</p>");
  run_ok(pc);
  // In this mode the PC must take in what the others have before it writes, so the fresh note
  // below has to wait for the pull to finish.
  exec(pc, "UPDATE sync_stack SET recover = 'catch_up'");
  const Note fresh = note(pc, "<p>two</p>");
  // Another PC's first note shows a blob that fills the pull's byte budget
  // alone (and is then refused), so its second note must wait.
  const std::string other = "01J00000000000000000000F0R";
  // 64 * 1024 * 1024 bytes, the whole budget in one blob.
  const std::string blob(67'108'864, 'p');
  const std::string hash = sha256_hex(blob);
  HeadFile head;
  head.device = other;
  for (int i = 1; i <= 2; ++i) {
    NoteFile v;
    v.id = "01J0000000000000000000000" + std::to_string(i);
    v.author = other;
    v.vv = {{other, base_now()}};
    v.body = {Stamp{base_now(), other}, SyncBody{"<p><img src=\"attachment://" + hash + "\"></p>"}, {}};
    v.stack = {Stamp{base_now(), other}, kStack, {}};
    // The second round creates the same folder again, and the test relies on that succeeding.
    ASSERT_TRUE(pc.folder_drive.create_folder(*sync_path_notes_folder(kStack, other)));
    ASSERT_TRUE(pc.folder_drive.put(*sync_path_note_file(kStack, other, v.id), sync_note_file_write(v)));
    // The numbers rise with the entries and the head ends on the last one, 2, as a real PC's head
    // would.
    head.seq = static_cast<std::uint64_t>(i);
    head.entries.push_back(HeadEntry{v.id, head.seq, v.vv, {}});
  }
  ASSERT_TRUE(pc.folder_drive.put(*sync_path_head_file(kStack, other), sync_head_file_write(head)));
  ASSERT_TRUE(pc.folder_drive.create_folder(std::string("stacks/") + kStack + "/attachments"));
  ASSERT_TRUE(pc.folder_drive.put(*sync_path_blob(kStack, hash), blob));
  pc.folder_drive.clear_calls();

  SyncRunReport report = run_ok(pc);
  EXPECT_EQ(report.stop_reason, std::nullopt);
  EXPECT_TRUE(report.notes_and_tags_changed);
  EXPECT_EQ(report.notes_written, 0u);
  EXPECT_EQ(writes(pc), 0u);
  EXPECT_EQ(count(pc, "SELECT count(*) FROM change_log WHERE note_id = ?1", {fresh.id}), 1);
  // This tells the caller that another pass is needed, and the change kept in the log above is
  // what that pass can still write.
  EXPECT_TRUE(report.more_to_fetch);
}

TEST_F(StackRunTest, PictureListingRunsOnceADay) {
  Pc& pc = add_pc();
  note(pc, "<p>one</p>");
  run_ok(pc);
  as_if_pulled(pc);
  const std::string folder = std::string("stacks/") + kStack + "/attachments";
  // Sets when the pictures were last listed, runs at `now` and says whether the attachments folder
  // was listed exactly once. The calls are cleared first so that listings of earlier runs do not
  // count.
  auto listed = [&](Timestamp listed_at, Timestamp now) {
    exec(pc, "UPDATE sync_stack SET blobs_listed_at = ?1", {listed_at});
    pc.folder_drive.clear_calls();
    run_ok(pc, now);
    auto calls = pc.folder_drive.calls();
    return std::ranges::count(calls, DriveCall{DriveOp::list, folder}) == 1;
  };
  EXPECT_TRUE(listed(base_now(), later(kRunDay)));
  EXPECT_FALSE(listed(base_now(), later(kRunDay - milliseconds{1})));
  // A stored time that does not parse must not block the listing for good: it counts as no listing
  // at all, and the run lists at once.
  exec(pc, "UPDATE sync_stack SET blobs_listed_at = 'not a time'");
  pc.folder_drive.clear_calls();
  run_ok(pc);
  EXPECT_EQ(std::ranges::count(pc.folder_drive.calls(), DriveCall{DriveOp::list, folder}), 1);
}

TEST_F(StackRunTest, PictureWalkAfterAListingKeepsToItsBudget) {
  Pc& pc = add_pc();
  std::vector<std::string> pics;
  std::string html = "<p>a";
  for (const char* tail : {"one", "two", "three", "four"}) {
    pics.push_back(picture(pc, tail));
    html += img(pics.back());
  }
  note(pc, html + "</p>");
  // The walk goes through the pictures in hash order, so sorting tells which one is left over: the
  // last.
  std::ranges::sort(pics);
  // The push sends nothing while pictures are off; the walk is left to do it.
  exec(pc, "INSERT INTO settings (key, json) VALUES ('sync_attachments', 'false')");
  run_ok(pc);
  as_if_pulled(pc);
  exec(pc, "UPDATE settings SET json = 'true' WHERE key = 'sync_attachments'");
  // Three pictures of the largest size pass the 64 MiB mark; the fourth waits.
  exec(pc, "UPDATE attachments SET bytes = 26214400");

  SyncRunReport report = run_ok(pc);
  // The size in the table is 25 MiB each. Two make 50, still under 64, so a third is sent and
  // makes 75; there the walk stops.
  EXPECT_EQ(report.pictures_sent, 3u);
  const std::string blobs = std::string("stacks/") + kStack + "/attachments/";
  EXPECT_TRUE(drive_files().contains(blobs + pics[2]));
  EXPECT_FALSE(drive_files().contains(blobs + pics[3]));
  // The listing time is stored only when the walk is complete. Storing it now would put off the
  // fourth picture for a day.
  EXPECT_TRUE(scalar(pc, "SELECT blobs_listed_at FROM sync_stack").is_null());

  // The next pass lists again and finishes the walk.
  report = run_ok(pc);
  EXPECT_EQ(report.pictures_sent, 1u);
  EXPECT_TRUE(drive_files().contains(blobs + pics[3]));
  EXPECT_FALSE(scalar(pc, "SELECT blobs_listed_at FROM sync_stack").is_null());
}

TEST_F(StackRunTest, PushSendsPicturesOnceBeforeTheNotes) {
  Pc& pc = add_pc();
  const std::string pic = picture(pc, "shared");
  note(pc, "<p>a" + img(pic) + "</p>");
  note(pc, "<p>b" + img(pic) + "</p>");
  SyncRunReport report = run_ok(pc);
  // Both notes show the same picture, but it is one blob and is sent once.
  EXPECT_EQ(report.pictures_sent, 1u);
  EXPECT_EQ(pc.folder_drive.count(DriveOp::put_if_absent), 2u);  // not_found, then into the made folder
  EXPECT_EQ(count(pc, "SELECT take_off FROM sync_blob WHERE sha256 = ?1", {pic}), 0);
}

TEST_F(StackRunTest, PictureMarkedForTakeOffLeavesTheDriveUnlessStillUsed) {
  Pc& pc = add_pc();
  const std::string kept = picture(pc, "kept");
  const std::string gone = picture(pc, "gone");
  note(pc, "<p>a" + img(kept) + img(gone) + "</p>");
  run_ok(pc);
  as_if_pulled(pc);
  // Only the reference to `kept` remains, while the next statement marks both pictures. The run
  // has to check real use and not trust the mark.
  exec(pc, "UPDATE bodies SET attachment_refs = json_array(?1)", {kept});
  exec(pc, "UPDATE sync_blob SET take_off = 1");

  run_ok(pc);
  const std::string blobs = std::string("stacks/") + kStack + "/attachments/";
  EXPECT_TRUE(drive_files().contains(blobs + kept));
  EXPECT_FALSE(drive_files().contains(blobs + gone));
  // The mark is cleared either way, for the picture that was removed and for the one that stayed.
  EXPECT_EQ(count(pc, "SELECT count(*) FROM sync_blob WHERE take_off > 0"), 0);
}

TEST_F(StackRunTest, TwoHeadFilesInTheFolderAreFoldedIntoOne) {
  Pc& pc = add_pc();
  note(pc, "<p>one</p>");
  run_ok(pc);
  as_if_pulled(pc);
  // A folder on disk cannot hold two files of one name, so the listing is made to show the head
  // twice.
  pc.folder_drive.duplicate_in_listing(device_folder(pc), "head.json");
  pc.folder_drive.clear_calls();

  SyncRunReport report = run_ok(pc);
  EXPECT_EQ(report.stop_reason, std::nullopt);
  const std::string head_path = device_folder(pc) + "/head.json";
  auto calls = pc.folder_drive.calls();
  EXPECT_EQ(std::ranges::count(calls, DriveCall{DriveOp::remove, head_path}), 1);
  EXPECT_EQ(std::ranges::count(calls, DriveCall{DriveOp::put, head_path}), 1);
  // With one remove and one put of the same path, the file exists at the end only if the put came
  // last.
  EXPECT_TRUE(drive_files().contains(head_path));
  EXPECT_EQ(state(pc).own_hashes.size(), 1u) << "the same bytes written again are remembered once";
}

TEST_F(StackRunTest, TidyShrinksOldTombstoneBasesOnlyWhenCaughtUp) {
  Pc& pc = add_pc();
  note(pc, "<p>one</p>");
  run_ok(pc);
  as_if_pulled(pc);
  constexpr const char* kGone = "01J000000000000000000000G1";
  constexpr const char* kYoung = "01J000000000000000000000G2";
  // A base whose lifecycle is a tombstone stamped at `at`, the only part the two notes differ in
  // besides their id.
  auto base = [](const char* id, Timestamp at) {
    return std::string(R"({"id":")") + id + R"(","lifecycle":{"stamp":{"hlc":")" + time_format_stamp(at) +
           R"(","device":"01J000000000000000000000D1"},"tombstone":true}})";
  };
  // 2,592,000 seconds are 30 days. A tombstone exactly that old is shrunk; one a millisecond
  // younger is kept whole.
  const Timestamp cutoff = base_now() - std::chrono::seconds{2'592'000};
  exec(pc, "INSERT INTO sync_note (stack_id, note_id, base) VALUES (?1, ?2, ?3)", {kStack, kGone, base(kGone, cutoff)});
  exec(pc, "INSERT INTO sync_note (stack_id, note_id, base) VALUES (?1, ?2, ?3)",
       {kStack, kYoung, base(kYoung, cutoff + milliseconds{1})});

  // The failure stops the run before it has caught up, so even the old tombstone must keep its
  // base.
  pc.drive.fail_call(1, DriveError::offline());
  SyncRunReport stopped = run_ok(pc);
  EXPECT_EQ(stopped.stop_reason, DriveError::offline());
  EXPECT_NE(text_of(pc, kGone), "");

  pc.drive.pass_all();
  run_ok(pc);
  // A shrunk base is empty text, not NULL, which text_of would show as "<null>".
  EXPECT_EQ(text_of(pc, kGone), "");
  EXPECT_NE(text_of(pc, kYoung), "");
}

}  // namespace
}  // namespace quillory::sync_run_test
