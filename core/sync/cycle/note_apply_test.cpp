// Applying pulled note versions against a real store: each end the apply can
// come to, what it leaves in the notes, the base, the held versions and the
// change log, and that nothing is left behind when it refuses.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "core/notes/note_accessors.h"
#include "core/notes/notes_test_fixture.h"
#include "core/store/stream/note_removal.h"
#include "core/sync/cycle/local_note.h"
#include "core/sync/cycle/note_apply.h"
#include "core/sync/stamped.h"
#include "core/sync/sync_note_base.h"

namespace quillory {
namespace {

using notes_test::kStackA;
using notes_test::kStackB;
using notes_test::NotesTest;

// The id that stands for the other PC in these tests. It serves as the author of its versions, as
// the device in its stamps and as its key in the version vector, and the three have to agree for a
// version to look like one consistent write.
constexpr const char* kOtherPc = "01HZZZZZZZZZZZZZZZZZZZZ0TH";
constexpr const char* kGoneNote = "01HZZZZZZZZZZZZZZZZZZZZGNE";

// Counts whole seconds from one fixed instant, so apply_at(10) lies 10,000 ms after apply_at(0) on
// every run. Tests that must be later than a note made during the run use time_now_ms() instead.
Timestamp apply_at(int seconds) { return Timestamp{std::chrono::milliseconds{1'767'225'600'000LL + seconds * 1000LL}}; }

// A sealed body as another PC sends it; never opened here.
SealedBody sealed_body() {
  SealedBody sealed;
  sealed.key_id = "0123456789abcdef0123456789abcdef";
  sealed.nonce.assign(12, 1);
  sealed.ciphertext.assign(20, 2);
  sealed.label_nonce.assign(12, 3);
  sealed.label_ct.assign(18, 4);
  return sealed;
}

// The names stand in the order of the variant's alternatives, because index() picks one: 2 gives
// TooLarge and 3 gives LocalKept. An alternative added or moved in ApplyOutcome needs the same
// change here, or a failure prints the wrong name or reads past the array.
const char* outcome_name(const ApplyOutcome& o) {
  static constexpr const char* kNames[] = {"Done", "PlainRemoved", "TooLarge", "LocalKept", "Held"};
  return kNames[o.index()];
}

class NoteApplyTest : public NotesTest {
 protected:
  void SetUp() override {
    NotesTest::SetUp();
    add_stack(kStackB, "drive");
  }

  // A version written by the other PC of a note this PC has never had.
  NoteFile remote_note(const std::string& id, const std::string& html, int when = 10) {
    // Each stamped field gets the same stamp, and the version vector holds that same time for the
    // other PC, so the vector covers all the version carries. With when = 10 both stand at
    // apply_at(10).
    NoteFile v;
    v.id = id;
    v.author = kOtherPc;
    const Stamp s{apply_at(when), kOtherPc};
    v.created_at = apply_at(when);
    v.body = {s, SyncBody{html}, {}};
    v.stack = {s, kStackA, {}};
    v.pin.stamp = s;
    v.color.stamp = s;
    v.tags.stamp = s;
    v.lifecycle.stamp = s;
    v.dates.stamp = s;
    v.kind.stamp = s;
    v.show_more.stamp = s;
    v.vv[kOtherPc] = apply_at(when);
    return v;
  }

  // The same version after one more change of the other PC.
  static NoteFile edited(NoteFile v, int when) {
    v.vv[kOtherPc] = apply_at(when);
    return v;
  }

  // Fixes first_in_pull to false, the ordinary case. Tests that need a catch-up pull call
  // sync_apply_note_tx themselves.
  Result<ApplyOutcome> apply(const NoteFile& v, const std::string& pulled = kStackA) {
    return sync_apply_note_tx(store(), pulled, v, /*first_in_pull=*/false);
  }

  // An error is recorded as a test failure but does not stop the test: the caller then gets a
  // default outcome, which holds the first alternative, Done. A check for Done alone would
  // therefore not notice the error; the EXPECT here does.
  ApplyOutcome applied(const NoteFile& v, const std::string& pulled = kStackA) {
    auto r = apply(v, pulled);
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : ApplyOutcome{};
  }

  // What this PC would push now for the note, as the push leaves it: the base
  // saved and the pending marks gone.
  NoteFile push(const std::string& note_id) {
    // Reading the note, saving it as the base and clearing its marks share one write transaction.
    // The returned file equals the saved base, so a test that edits it gets a version whose author
    // has seen everything this PC had pushed. The base is saved under kStackA, which suits only
    // notes of that stack.
    auto r = store_write(store(), [&](Connection& c) -> Result<NoteFile> {
      auto local = sync_local_note_read(c, device(), note_id, SealedBodies::all);
      if (!local) return fail(std::move(local.error()));
      if (!local->file) return fail(CoreError::internal());
      QUILLORY_TRY(sync_note_base_save(c, kStackA, *local->file));
      // A mark left here would keep the note looking as if it had unpushed changes, and those
      // decide between outcomes such as Held and PlainRemoved.
      if (auto d = core_result(execute(c, "DELETE FROM change_log WHERE note_id = ?1", {note_id})); !d) {
        return fail(std::move(d.error()));
      }
      return *local->file;
    });
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : NoteFile{};
  }

  // A note without a body to read comes back as the text "<null>", which ANoteGoneHereComesBack
  // relies on.
  std::string body_of(const std::string& note_id) {
    return text("SELECT html FROM bodies WHERE note_id = ?1", {note_id});
  }
  std::int64_t base_rows(const std::string& note_id) {
    return count("SELECT count(*) FROM sync_note WHERE note_id = ?1", {note_id});
  }
};

TEST_F(NoteApplyTest, ANewNoteIsWrittenUnmergedAndSeenOnlyOnce) {
  const std::string id = "01HZZZZZZZZZZZZZZZZZZZNEW1";
  NoteFile v = remote_note(id, "<p>from the other PC</p>");
  EXPECT_TRUE(std::holds_alternative<apply_outcome::Done>(applied(v))) ;
  EXPECT_EQ(body_of(id), "<p>from the other PC</p>");
  EXPECT_EQ(text("SELECT stack_id FROM notes WHERE id = ?1", {id}), kStackA);
  EXPECT_EQ(base_rows(id), 1);

  // The same version again changes nothing, not even the base.
  const std::string base = text("SELECT base FROM sync_note WHERE note_id = ?1", {id});
  const std::string modified = text("SELECT modified_at FROM notes WHERE id = ?1", {id});
  // Both calls answer Done, so the outcome cannot tell a write from doing nothing. The unchanged
  // base text and modified_at, read before this call, are what show that the second apply wrote
  // nothing.
  EXPECT_TRUE(std::holds_alternative<apply_outcome::Done>(applied(v)));
  EXPECT_EQ(text("SELECT base FROM sync_note WHERE note_id = ?1", {id}), base);
  EXPECT_EQ(text("SELECT modified_at FROM notes WHERE id = ?1", {id}), modified);
}

TEST_F(NoteApplyTest, ALaterRemoteEditReplacesTheBody) {
  Note local = create("<p>first</p>");
  NoteFile v = push(local.id);
  v.author = kOtherPc;
  v.body = {Stamp{time_now_ms() + std::chrono::minutes(1), kOtherPc}, SyncBody{std::string("<p>second</p>")}, {}};
  // The vector is extended, not replaced: it still holds what the pushed version had seen and adds
  // the new edit of the other PC. That makes the version a successor of the local one, so its body
  // replaces the local body without a conflict.
  v.vv[kOtherPc] = v.body.stamp->hlc;

  EXPECT_TRUE(std::holds_alternative<apply_outcome::Done>(applied(v)));
  EXPECT_EQ(body_of(local.id), "<p>second</p>");
  EXPECT_EQ(count("SELECT count(*) FROM notes"), 1);  // no conflict copy for a causal edit
}

TEST_F(NoteApplyTest, ConcurrentBodyEditsKeepBothTexts) {
  Note local = create("<p>first</p>");
  NoteFile v = push(local.id);
  NotePatch patch;
  patch.html = "<p>mine</p>";
  // The edit comes after push, so it is pending here and unknown to v, which was taken before it.
  // Doing it first would put it into the base and leave nothing concurrent.
  ASSERT_TRUE(note_update_accessor(store(), local.id, patch));

  // The other PC edited the same version earlier: concurrent, and older.
  v.author = kOtherPc;
  v.body = {Stamp{v.body.stamp->hlc + std::chrono::milliseconds(1), kOtherPc}, SyncBody{std::string("<p>theirs</p>")},
            {}};
  v.vv[kOtherPc] = v.body.stamp->hlc;
  EXPECT_TRUE(std::holds_alternative<apply_outcome::Done>(applied(v)));

  // The body with the later stamp stays in the note, and the losing text moves to a second note
  // tagged "conflict", so neither edit is lost.
  EXPECT_EQ(body_of(local.id), "<p>mine</p>");
  ASSERT_EQ(count("SELECT count(*) FROM notes"), 2);
  const std::string copy = text("SELECT id FROM notes WHERE id <> ?1", {local.id});
  EXPECT_EQ(body_of(copy), "<p>theirs</p>");
  EXPECT_EQ(text("SELECT t.name FROM tags t JOIN note_tags nt ON nt.tag_id = t.id WHERE nt.note_id = ?1", {copy}),
            "conflict");
}

TEST_F(NoteApplyTest, ATombstoneDeletesTheNoteAndBecomesTheBase) {
  Note local = create("<p>bye</p>");
  NoteFile v = push(local.id);
  v.author = kOtherPc;
  // The tombstone flag is what makes this a deletion for good rather than a move to the trash. The
  // stamp lies a minute ahead, so it is later than the one the note got when it was created.
  v.lifecycle = {Stamp{time_now_ms() + std::chrono::minutes(1), kOtherPc}, Lifecycle{std::nullopt, apply_at(0), true}, {}};
  v.vv[kOtherPc] = v.lifecycle.stamp->hlc;

  EXPECT_TRUE(std::holds_alternative<apply_outcome::Done>(applied(v)));
  EXPECT_EQ(count("SELECT count(*) FROM notes WHERE id = ?1", {local.id}), 0);
  // The note's row is gone but its base must outlive it: it is the record that this note was
  // deleted and which version did so.
  auto base = store_read(store(), [&](Connection& c) { return sync_note_base_read(c, local.id); });
  ASSERT_TRUE(base && *base);
  EXPECT_TRUE((*base)->is_tombstone());
}

TEST_F(NoteApplyTest, OutcomesThatWriteNothing) {
  // A pending local change and a merged stack that does not exist here.
  Note kept = create("<p>kept</p>");
  NoteFile moved = push(kept.id);
  NotePatch patch;
  patch.html = "<p>kept, edited</p>";
  ASSERT_TRUE(note_update_accessor(store(), kept.id, patch));
  moved.author = kOtherPc;
  // The later stamp lets the other PC's stack win the merge, and no stack with this id exists
  // here. Together with the pending body edit that gives LocalKept; the note cannot be filed and
  // must not be dropped.
  moved.stack = {Stamp{time_now_ms() + std::chrono::minutes(1), kOtherPc}, std::string(kGoneNote), {}};
  moved.vv[kOtherPc] = moved.stack.stamp->hlc;

  // A body over the bound.
  NoteFile huge = remote_note("01HZZZZZZZZZZZZZZZZZZZBIG1", "<p>" + std::string(1'048'577, 'x') + "</p>");

  struct Case {
    const char* name;
    NoteFile version;
    std::size_t outcome;
  };
  // The numbers are positions in ApplyOutcome: 3 is LocalKept and 2 is TooLarge. The first version
  // meets a note that exists here, the second one that does not, so the checks cover both an
  // untouched note and one that must not appear.
  const std::vector<Case> cases = {
      {"stack gone", moved, 3},
      {"too large", huge, 2},
  };
  for (const Case& c : cases) {
    // The counts are taken anew for each case, just before its apply, so a row left by one case
    // cannot hide in the next. They would miss a row changed in place, hence the body check after
    // the loop.
    const std::int64_t rows = rows_everywhere();
    const std::int64_t bases = count("SELECT count(*) FROM sync_note");
    const ApplyOutcome o = applied(c.version);
    EXPECT_EQ(o.index(), c.outcome) << c.name << ": " << outcome_name(o);
    EXPECT_EQ(rows_everywhere(), rows) << c.name;
    EXPECT_EQ(count("SELECT count(*) FROM sync_note"), bases) << c.name;
  }
  EXPECT_EQ(body_of(kept.id), "<p>kept, edited</p>");
}

TEST_F(NoteApplyTest, MovingToAnotherStackMarksItForThatStack) {
  Note local = create("<p>travels</p>");
  NoteFile v = push(local.id);
  v.author = kOtherPc;
  v.stack = {Stamp{time_now_ms() + std::chrono::minutes(1), kOtherPc}, std::string(kStackB), {}};
  v.vv[kOtherPc] = v.stack.stamp->hlc;

  // The version is pulled from kStackA, the stack the note is leaving, while its stack field names
  // kStackB. The note follows the field, not the place it was pulled from.
  EXPECT_TRUE(std::holds_alternative<apply_outcome::Done>(applied(v)));
  EXPECT_EQ(text("SELECT stack_id FROM notes WHERE id = ?1", {local.id}), kStackB);
  // The mark names the new stack with a field mask of 0: no field counts as edited by this PC, yet
  // the note is listed for kStackB.
  EXPECT_EQ(count("SELECT count(*) FROM change_log WHERE note_id = ?1 AND stack_id = ?2 AND fields = 0",
                  {local.id, kStackB}),
            1);
}

TEST_F(NoteApplyTest, ASealedBodyOverAPlainNoteRemovesThePlainContent) {
  Note local = create("<p>soon sealed</p>");
  NoteFile v = push(local.id);
  v.author = kOtherPc;
  const SealedBody sealed = sealed_body();
  v.body = {Stamp{time_now_ms() + std::chrono::minutes(1), kOtherPc}, SyncBody{sealed}, {}};
  v.vv[kOtherPc] = v.body.stamp->hlc;

  // The note has no pending edit after push, so the sealed body is taken at once. PlainRemoved
  // instead of Done tells the caller that plain content went away.
  EXPECT_TRUE(std::holds_alternative<apply_outcome::PlainRemoved>(applied(v)));
  EXPECT_EQ(count("SELECT count(*) FROM bodies WHERE note_id = ?1", {local.id}), 0);
  // The version brings its label only as ciphertext, so the entry shows a fixed text in its place.
  EXPECT_EQ(text("SELECT label FROM vault_entries WHERE note_id = ?1", {local.id}), "Sealed note");
  EXPECT_EQ(text("SELECT kind FROM notes WHERE id = ?1", {local.id}), "secret");
}

TEST_F(NoteApplyTest, ASealedBodyAgainstAnUnpushedPlainEditIsHeld) {
  Note local = create("<p>plain</p>");
  NoteFile v = push(local.id);
  NotePatch patch;
  patch.html = "<p>plain, edited here</p>";
  ASSERT_TRUE(note_update_accessor(store(), local.id, patch));
  v.author = kOtherPc;
  const SealedBody sealed = sealed_body();
  v.body = {Stamp{v.body.stamp->hlc + std::chrono::milliseconds(1), kOtherPc}, SyncBody{sealed}, {}};
  v.vv[kOtherPc] = v.body.stamp->hlc;

  const std::string base = text("SELECT base FROM sync_note WHERE note_id = ?1", {local.id});
  // A catch-up pull is used on purpose: coming first in the pull does not let a version past the
  // hold.
  auto r = sync_apply_note_tx(store(), kStackA, v, /*first_in_pull=*/true);
  ASSERT_TRUE(r) << r.error().display();
  ASSERT_TRUE(std::holds_alternative<apply_outcome::Held>(*r)) << outcome_name(*r);
  // The outcome carries the stamp of the sealed body, which tells the caller which body is
  // waiting.
  EXPECT_EQ(std::get<apply_outcome::Held>(*r).sealed, v.body.stamp);
  EXPECT_EQ(body_of(local.id), "<p>plain, edited here</p>");
  // The base must stay as it was. Recording the held version as synced would make this PC look as
  // if it had already taken the sealed body.
  EXPECT_EQ(text("SELECT base FROM sync_note WHERE note_id = ?1", {local.id}), base);
  EXPECT_EQ(count("SELECT count(*) FROM sync_held WHERE note_id = ?1", {local.id}), 1);
}

TEST_F(NoteApplyTest, ANoteGoneHereComesBack) {
  // The row went without a deletion of this PC's own (a restore, say); the
  // pulled version is older than the base. A catch-up pull brings the note
  // back as pulled; otherwise the base wins, and a base keeps no plain body
  // to bring back.
  for (const bool first_in_pull : {false, true}) {
    Note local = create("<p>as last synced</p>");
    const NoteFile b0 = push(local.id);
    exec("DELETE FROM notes WHERE id = ?1", {local.id});
    // With the marks gone too, nothing says that this PC deleted the note or still has changes to
    // push for it.
    exec("DELETE FROM change_log WHERE note_id = ?1", {local.id});
    NoteFile older = b0;
    older.author = kOtherPc;
    const Timestamp before = b0.body.stamp->hlc - std::chrono::seconds(1);
    older.body = {Stamp{before, device()}, SyncBody{std::string("<p>older</p>")}, {}};
    // The vector is replaced by one entry a second older than the pushed body, so the base has
    // already seen all of this version. Only first_in_pull then decides whether its text is
    // written.
    older.vv = {{device(), before}};

    auto r = sync_apply_note_tx(store(), kStackA, older, first_in_pull);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_TRUE(std::holds_alternative<apply_outcome::Done>(*r));
    EXPECT_EQ(body_of(local.id), first_in_pull ? "<p>older</p>" : "<null>") << first_in_pull;
  }
}

TEST_F(NoteApplyTest, AWithdrawnBodyTakesThePlainNoteAway) {
  Note local = create("<p>withdrawn elsewhere</p>");
  NoteFile v = push(local.id);
  v.author = kOtherPc;
  v.body = {Stamp{time_now_ms() + std::chrono::minutes(1), kOtherPc}, SyncBody{BodyWithdrawn{}}, {}};
  v.vv[kOtherPc] = v.body.stamp->hlc;

  EXPECT_TRUE(std::holds_alternative<apply_outcome::PlainRemoved>(applied(v)));
  EXPECT_EQ(count("SELECT count(*) FROM notes WHERE id = ?1", {local.id}), 0);
  // No mark remains, so the removal does not count as a change of this PC that still has to be
  // pushed.
  EXPECT_EQ(count("SELECT count(*) FROM change_log WHERE note_id = ?1", {local.id}), 0);
  auto base = store_read(store(), [&](Connection& c) { return sync_note_base_read(c, local.id); });
  ASSERT_TRUE(base && *base);
  EXPECT_EQ((*base)->author, kOtherPc);  // the pulled version itself, not a merge
}

TEST_F(NoteApplyTest, ATrashingThatMissedABodyEditIsUndoneAndMarked) {
  Note local = create("<p>draft</p>");
  NoteFile v = push(local.id);
  // The other PC edits the body without having seen what follows here.
  v.author = kOtherPc;
  v.body = {Stamp{v.body.stamp->hlc + std::chrono::milliseconds(1), kOtherPc},
            SyncBody{std::string("<p>draft, finished</p>")}, {}};
  v.vv[kOtherPc] = v.body.stamp->hlc;
  const std::vector<std::string> ids = {local.id};
  // Trashing follows push, so v does not know of it, and the trashing does not know of the body
  // edit in v. The merge takes the new text and brings the note back, so finished work is not left
  // in the trash.
  ASSERT_TRUE(note_trash_accessor(store(), ids));

  EXPECT_TRUE(std::holds_alternative<apply_outcome::Done>(applied(v)));
  // A null deleted_at reads as "live", so the check tells a restored note from a trashed one.
  EXPECT_EQ(text("SELECT coalesce(deleted_at, 'live') FROM notes WHERE id = ?1", {local.id}), "live");
  EXPECT_EQ(body_of(local.id), "<p>draft, finished</p>");
  // All tag names are joined into one text, so a second tag would fail the check as well.
  EXPECT_EQ(text("SELECT group_concat(t.name) FROM tags t JOIN note_tags nt ON nt.tag_id = t.id "
                 "WHERE nt.note_id = ?1",
                 {local.id}),
            "conflict");
}

TEST_F(NoteApplyTest, AnAcceptedHeldVersionIsWrittenWhateverIsPending) {
  Note local = create("<p>plain</p>");
  NoteFile v = push(local.id);
  NotePatch patch;
  patch.html = "<p>plain, edited here</p>";
  ASSERT_TRUE(note_update_accessor(store(), local.id, patch));
  v.author = kOtherPc;
  const SealedBody sealed = sealed_body();
  v.body = {Stamp{v.body.stamp->hlc + std::chrono::milliseconds(1), kOtherPc}, SyncBody{sealed}, {}};
  v.vv[kOtherPc] = v.body.stamp->hlc;

  const SyncApplyContext context{device(), store().data_dir()};
  // The setup is that of the held case, but this entry point skips the hold. It works on the
  // caller's connection, so the test supplies the write transaction.
  auto accepted = store_write(store(), [&](Connection& c) { return sync_note_apply_held(c, context, kStackA, v); });
  ASSERT_TRUE(accepted) << accepted.error().display();
  EXPECT_TRUE(*accepted);  // the plain body gave way
  EXPECT_EQ(count("SELECT count(*) FROM bodies WHERE note_id = ?1", {local.id}), 0);
  EXPECT_EQ(count("SELECT count(*) FROM vault_entries WHERE note_id = ?1", {local.id}), 1);
}

}  // namespace
}  // namespace quillory
