// Held sync edits answered, and a local note kept over a pulled version.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/attachments/attachment_files.h"
#include "core/attachments/attachment_transactions.h"
#include "core/attachments/picture_test_fixture.h"
#include "core/store/clock.h"
#include "core/notes/note_tags.h"
#include "core/store/records/stamp_json.h"
#include "core/sync/cycle/held_answers.h"
#include "core/sync/cycle/local_note.h"
#include "core/sync/cycle/note_restamp.h"
#include "core/sync/peers/peer.h"
#include "core/sync/sync_held.h"
#include "core/sync/sync_note_base.h"
#include "core/vault/vault_test_fixture.h"

namespace quillory::vault_test {
namespace {

using notes_test::kStackA;
// Its last six characters, ZZZ0TH, are the label expected while no peer names this PC.
constexpr const char* kAnsweringPc = "01HZZZZZZZZZZZZZZZZZZZZ0TH";

// Times ahead of the clock make the other PC's stamps newer than those the local note got when it
// was created.
Timestamp later(int s) { return time_now_ms() + std::chrono::seconds(s); }

// Adds to the Vault fixture a note with a held edit on it, and counters that show whether an
// answer changed the held entries or the notes.
class HeldAnswersTest : public VaultTest {
 protected:
  // The note's current version from another PC that has seen it all, with
  // its body withdrawn; held here as an edit for the user.
  Note held_note(const std::string& html, const std::vector<std::string>& tags = {}) {
    Note n = create(html);
    if (!tags.empty()) {
      EXPECT_TRUE(note_set_tags_accessor(store(), n.id, tags));
    }
    auto local = store_read(store(), [&](Connection& c) {
      return sync_local_note_read(c, device(), n.id, SealedBodies::all);
    });
    EXPECT_TRUE(local && local->file);
    NoteFile v = *local->file;
    // The version starts as a copy of the local note file, so its version vector covers the local
    // changes; the other PC's own stamp is added on top. Only the body differs in value.
    v.author = kAnsweringPc;
    v.body = {Stamp{later(60), kAnsweringPc}, BodyWithdrawn{}, {}};
    v.vv[kAnsweringPc] = later(60);
    auto saved = store_write(store(), [&](Connection& c) {
      // Saves the stamp of the local body beside that of the withdrawn one. The second names the
      // PC that the list shows as having sealed the note.
      return sync_held_save(c, n.id, n.body_stamp, v.body.stamp, v);
    });
    EXPECT_TRUE(saved) << saved.error().display();
    return n;
  }

  std::int64_t held_rows() { return count("SELECT count(*) FROM sync_held"); }
  std::int64_t notes() { return count("SELECT count(*) FROM notes"); }
};

TEST_F(HeldAnswersTest, ListNamesTheSealingPcAndTitlesTheNote) {
  // The first two paragraphs are blank and give no title; in the third, the run of spaces and the
  // tab each become one space.
  const Note n = held_note("<p></p><p>   </p><p>Shopping   list\tfor the week</p>");
  auto list = sync_held_list_read(store());
  ASSERT_TRUE(list) << list.error().display();
  ASSERT_EQ(list->size(), 1U);
  EXPECT_EQ((*list)[0].note_id, n.id);
  EXPECT_EQ((*list)[0].title, "Shopping list for the week");
  ASSERT_TRUE((*list)[0].sealed_by);
  EXPECT_EQ((*list)[0].sealed_by->id, kAnsweringPc);
  EXPECT_FALSE((*list)[0].sealed_by->name);  // no stack's peers name it
  EXPECT_EQ(device_label_text(*(*list)[0].sealed_by), "ZZZ0TH");

  // A peer map stored in a stack's cursors gives the PC a name, and the same list call must now
  // show it instead of the end of the id.
  Peer p;
  p.name = "Laptop";
  PeerMap peers{{kAnsweringPc, p}};
  exec("UPDATE stacks SET sync = 'drive' WHERE id = ?1", {kStackA});
  exec("INSERT INTO sync_stack (stack_id, provider, cursors) VALUES (?1, 'drive', ?2)", {kStackA, json_write_peer_map(peers)});
  EXPECT_EQ((*sync_held_list_read(store()))[0].sealed_by->name, "Laptop");
  EXPECT_EQ(device_label_text(*(*sync_held_list_read(store()))[0].sealed_by), "Laptop");
}

// Covers both sides of each limit. 60 characters stay whole and 61 are cut. 30 before the space
// are too few, so the cut falls at 60, which is 30 + 1 + 29; 31 are enough, so the title ends
// before the space.
TEST(HeldTitle, CutsLongLinesAtASpaceOrAtSixty) {
  EXPECT_EQ(held_note_title(std::string(60, 'a')), std::string(60, 'a'));
  EXPECT_EQ(held_note_title(std::string(61, 'a')), std::string(60, 'a') + "\u2026");
  EXPECT_EQ(held_note_title(std::string(30, 'a') + " " + std::string(40, 'b')), std::string(30, 'a') + " " + std::string(29, 'b') + "\u2026");
  EXPECT_EQ(held_note_title(std::string(31, 'a') + " " + std::string(40, 'b')), std::string(31, 'a') + "\u2026");
  // Blank lines are passed over whether they hold spaces or only a carriage return, and the
  // carriage return after the title is dropped.
  EXPECT_EQ(held_note_title("\r\n  \nfirst\r\nsecond"), "first");
  EXPECT_EQ(held_note_title(""), "");
}

TEST_F(HeldAnswersTest, DiscardTakesTheOtherVersion) {
  const Note n = held_note("<p>mine</p>");
  // No session is needed to discard. The result is none because no content was kept, and the body
  // row is gone because the version taken has its body withdrawn.
  auto r = sync_held_answer(store(), nullptr, n.id, HeldChoice::discard);
  ASSERT_TRUE(r) << r.error().display();
  EXPECT_FALSE(*r);
  EXPECT_EQ(held_rows(), 0);
  EXPECT_EQ(count("SELECT count(*) FROM bodies WHERE note_id = ?1", {n.id}), 0);
}

TEST_F(HeldAnswersTest, KeepPlainLeavesANewNoteWithTheLocalContent) {
  const Note n = held_note("<p>mine</p>", {"home"});
  auto r = sync_held_answer(store(), nullptr, n.id, HeldChoice::keep_plain);
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_TRUE(*r);
  // The kept text and tag must sit on a note with a new id, while the held note gives up its body
  // to the withdrawn version.
  EXPECT_NE((*r)->id, n.id);
  EXPECT_EQ(text("SELECT plain_text FROM bodies WHERE note_id = ?1", {(*r)->id}), "mine");
  EXPECT_EQ(count("SELECT count(*) FROM note_tags nt JOIN tags t ON t.id = nt.tag_id WHERE nt.note_id = ?1 AND t.name = 'home'", {(*r)->id}), 1);
  EXPECT_EQ(count("SELECT count(*) FROM bodies WHERE note_id = ?1", {n.id}), 0);
  EXPECT_EQ(held_rows(), 0);
}

TEST_F(HeldAnswersTest, SealHereNeedsTheVaultAndSealsTheNewNote) {
  const Note n = held_note("<p>secret</p>");
  const auto before = notes();
  // Without a session the answer is refused before anything is written: the note count is
  // unchanged and the entry still waits, so the second try below can succeed.
  EXPECT_EQ(sync_held_answer(store(), nullptr, n.id, HeldChoice::seal_here).error().code(), ErrorCode::vault_locked);
  EXPECT_EQ(notes(), before);
  EXPECT_EQ(held_rows(), 1);

  auto r = sync_held_answer(store(), session_.get(), n.id, HeldChoice::seal_here);
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_TRUE(*r);
  EXPECT_EQ(count("SELECT count(*) FROM vault_entries WHERE note_id = ?1", {(*r)->id}), 1);
  EXPECT_EQ(held_rows(), 0);
  // The entry went with the first successful answer, so a second answer finds nothing.
  EXPECT_EQ(sync_held_answer(store(), nullptr, n.id, HeldChoice::discard).error().code(), ErrorCode::not_found);
}

// A sealed picture that no note keeps but whose file is in use cannot go
// yet: the answer says the scrub failed, and the scrub still ran whole, so
// the plain text the answer replaced is in neither the database file nor its
// log.
TEST_F(HeldAnswersTest, APictureInUseStillLetsTheScrubRunWhole) {
  // An unusual text, so that finding its bytes in a file can only mean the note's content is still
  // there.
  const std::string secret = "ocelot-vermilion-27182";
  const Note n = held_note("<p>" + secret + "</p>");
  auto picture = attachment_add_accessor(store(), testing::fake_png("sealed and in use"));
  ASSERT_TRUE(picture) << picture.error().display();
  // Marked as sealed by hand and used by no note, so that the sweep tries to remove it.
  exec("UPDATE attachments SET in_sealed_note = 1 WHERE hash = ?1", {picture->hash});
  // A folder with a file in it takes the picture's name under .trash; this is how the test makes
  // the sweep see the picture as in use.
  const auto trash = attachments_dir_of(store().data_dir()) / ".trash" / picture->hash;
  std::filesystem::create_directories(trash);
  std::ofstream(trash / "in-use") << "x";

  auto r = sync_held_answer(store(), nullptr, n.id, HeldChoice::discard);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), ErrorCode::scrub_failed);
  EXPECT_EQ(held_rows(), 0) << "the answer itself stays";
  const auto db = store().database_path();
  // The write-ahead log is searched too, since replaced text can linger there after it has left
  // the main file.
  for (const auto& path : {db, std::filesystem::path(db.string() + "-wal")}) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find(secret), std::string::npos) << path;
  }
}

// The copy gets a held entry of its own beside the first note's. Discarding it must remove the
// note and its change-log rows, yet leave the other entry alone.
TEST_F(HeldAnswersTest, DiscardOnACopyDeletesTheCopyForGood) {
  const Note n = held_note("<p>mine</p>");
  const Note copy = create("<p>copy</p>");
  ASSERT_TRUE(store_write(store(), [&](Connection& c) { return sync_held_copy(c, n.id, copy.id); }));
  ASSERT_TRUE(sync_held_answer(store(), nullptr, copy.id, HeldChoice::discard));
  EXPECT_EQ(count("SELECT count(*) FROM notes WHERE id = ?1", {copy.id}), 0);
  EXPECT_EQ(count("SELECT count(*) FROM change_log WHERE note_id = ?1", {copy.id}), 0);
  EXPECT_EQ(held_rows(), 1);  // the primary entry still waits
}

TEST_F(HeldAnswersTest, KeptNoteIsRestampedAfterThePulledVersion) {
  const Note n = create("<p>mine</p>");
  auto local = store_read(store(), [&](Connection& c) { return sync_local_note_read(c, device(), n.id, SealedBodies::all); });
  NoteFile x = *local->file;
  x.author = kAnsweringPc;
  Lifecycle deleted;
  deleted.tombstone = true;
  x.lifecycle = {Stamp{later(30), kAnsweringPc}, deleted, {}};
  // The vector is replaced, not added to, so the pulled version knows nothing of this device's
  // changes.
  x.vv = {{kAnsweringPc, later(30)}};
  NoteFile stored;
  stored.id = n.id;
  stored.author = device();
  // The stored base knows only this device and the pulled version only the other PC, so a joined
  // base must hold two entries.
  stored.vv = {{device(), later(-100)}};
  exec("INSERT INTO sync_note (stack_id, note_id, base, local_hash) VALUES (?1, ?2, ?3, '')",
       {kStackA, n.id, sync_note_file_write(stored)});
  // Counted before and after, so the test sees exactly one new row of this kind, whatever creating
  // the note wrote.
  const auto all_fields = count("SELECT count(*) FROM change_log WHERE note_id = ?1 AND fields = 511", {n.id});
  ASSERT_TRUE(sync_note_apply_restamp_tx(store(), kStackA, device(), x));
  EXPECT_EQ(count("SELECT count(*) FROM change_log WHERE note_id = ?1 AND fields = 511", {n.id}), all_fields + 1);
  auto base = store_read(store(), [&](Connection& c) { return sync_note_base_read(c, n.id); });
  ASSERT_TRUE(base && *base);
  EXPECT_EQ((*base)->vv.size(), 2U);  // joined with the stored base
  // The pulled stamp lies 30 seconds ahead, so the kept note's new time must be later still.
  // Comparing with 29 leaves a second for the time the test itself takes, as later() reads the
  // clock afresh.
  EXPECT_GT(time_stamp_from_text(text("SELECT modified_at FROM notes WHERE id = ?1", {n.id})), later(29));

  // A note missing here: nothing written, the clock not moved.
  NoteFile gone = x;
  gone.id = "01HZZZZZZZZZZZZZZZZZZZZZZ9";
  // Five hours ahead, so taking this stamp in would push the stored clock past the one-hour bound
  // checked below.
  gone.vv = {{kAnsweringPc, later(3600 * 5)}};
  ASSERT_TRUE(sync_note_restamp_tx(store(), kStackA, device(), gone));
  auto clock = store_read(store(), [](Connection& c) { return clock_load(c); });
  EXPECT_LT(**clock, later(3600));
}

// The withdrawn body meets a plain local one, so the call must leave the choice to the user: one
// held entry appears, and the change log, counted before and after, gains no row.
TEST_F(HeldAnswersTest, ASealedVersionOverAPlainNoteIsHeldNotRestamped) {
  const Note n = create("<p>mine</p>");
  NoteFile x;
  x.id = n.id;
  x.author = kAnsweringPc;
  x.vv = {{kAnsweringPc, later(5)}};
  x.body = {Stamp{later(5), kAnsweringPc}, BodyWithdrawn{}, {}};
  const auto changes = count("SELECT count(*) FROM change_log");
  ASSERT_TRUE(sync_note_restamp_tx(store(), kStackA, device(), x));
  EXPECT_EQ(held_rows(), 1);
  EXPECT_EQ(count("SELECT count(*) FROM change_log"), changes);
}

}  // namespace
}  // namespace quillory::vault_test
