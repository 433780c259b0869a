/*
 * Checks merge_note_versions on small hand-built versions of one note. The helpers at the top turn
 * whole seconds and two device ids into stamps, wrap values and bodies with them, and assemble a
 * NoteFile whose version vector is stated by hand, so each test decides exactly what either side
 * had seen. The tests then pass two versions through merge and compare the merged note, the
 * conflict copy, the body note and the revived flag. Most of them also swap the arguments, because
 * a result that depends on argument order would let two devices settle on different notes.
 */
#include "core/sync/cycle/note_merge.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/sync/cycle/conflict_copy.h"

namespace quillory {
namespace {

constexpr const char* kMergedNote = "01HZZZZZZZZZZZZZZZZZZZZZN1";
// The tests that expect a later edit to win give the two devices different seconds, so time
// settles those wins and the device ids never have to break a tie.
constexpr const char* kMergeDevA = "0000000000000000000000000A";
constexpr const char* kMergeDevB = "0000000000000000000000000B";

// Seconds count from midnight UTC of a fixed day and no clock is read, so merge_at(3) is before
// merge_at(4) on every run.
Timestamp merge_at(int s) { return std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::seconds{s}; }
Stamp merge_stamp(const char* device, int s) { return stamp_new(merge_at(s), device); }

// The third member of Stamped, the extra keys, starts empty; only the colour in the last test
// fills it.
template <class T>
Stamped<T> stamped(std::optional<Stamp> stamp, T value) {
  return {std::move(stamp), std::move(value), {}};
}
// The explicit SyncBody argument matters here: left to deduction, T would be const char* and the
// result would not be a body.
Stamped<SyncBody> html(const char* text, std::optional<Stamp> stamp) { return stamped<SyncBody>(stamp, text); }
// The bytes are filler, since the merge compares bodies and never opens them. Two bodies built
// here have equal values, so only their stamps tell them apart.
Stamped<SyncBody> sealed(std::optional<Stamp> stamp) {
  SealedBody body;
  body.key_id = "k";
  body.nonce.assign(12, 1);
  body.ciphertext.assign(16, 2);
  return stamped<SyncBody>(stamp, body);
}
Stamped<SyncBody> withdrawn(std::optional<Stamp> stamp) { return stamped<SyncBody>(stamp, BodyWithdrawn{}); }
// An empty body can still carry a stamp: that is an edit which cleared the text. It can win a
// merge, but when it loses it has no value, so no copy is made of it.
Stamped<SyncBody> no_body(std::optional<Stamp> stamp) { return stamped<SyncBody>(stamp, std::monostate{}); }
Lifecycle life(std::optional<Timestamp> archived, std::optional<Timestamp> deleted, bool tombstone = false) {
  return {archived, deleted, tombstone};
}

// One version of the test note: its body, what it has seen, and its held list.
NoteFile merge_version(Stamped<SyncBody> body, VersionVector vv, std::vector<Stamp> held = {}) {
  // The vector is taken as given and is not derived from the body's stamp, so a test has to list
  // the body's own stamp in it for the version to count as having seen its own edit. The tags are
  // the same in every version, which keeps them out of the result unless a test replaces them.
  NoteFile v;
  v.id = kMergedNote;
  v.author = "me";
  v.body = std::move(body);
  v.vv = std::move(vv);
  v.held = std::move(held);
  v.tags = stamped<std::vector<std::string>>(merge_stamp(kMergeDevA, 0), {"work"});
  return v;
}

// An unexpected failure is recorded and an empty NoteMerge returned, so the caller's checks go on
// without reading a value that is not there. ASSERT_TRUE cannot be used, because it returns void
// and this function returns a value.
NoteMerge merge(const NoteFile& a, const NoteFile& b) {
  Result<NoteMerge> m = merge_note_versions(a, b);
  EXPECT_TRUE(m.has_value());
  return m ? std::move(*m) : NoteMerge{};
}

TEST(MergeNoteVersions, RefusesVersionsOfDifferentNotes) {
  NoteFile a = merge_version(html("x", merge_stamp(kMergeDevA, 1)), {});
  // b starts as a full copy, so the id is the one difference that can cause the refusal.
  NoteFile b = a;
  b.id = "01HZZZZZZZZZZZZZZZZZZZZZN2";
  const Result<NoteMerge> m = merge_note_versions(a, b);
  ASSERT_FALSE(m.has_value());
  EXPECT_EQ(m.error().code(), ErrorCode::invalid_input);
  EXPECT_EQ(m.error().detail(), "two versions of different notes");
}

// Covers the parts that could grow or vanish when a version meets itself: the held list is joined
// with its own copy and must come back with one entry, and the unknown key "future" must survive.
// The held stamp is device B's while the body's is device A's, so the body is not taken for a held
// edit.
TEST(MergeNoteVersions, IdenticalVersionsMergeToThemselves) {
  NoteFile v = merge_version(html("x", merge_stamp(kMergeDevA, 1)), {{kMergeDevA, merge_at(1)}}, {merge_stamp(kMergeDevB, 0)});
  v.lifecycle = stamped(merge_stamp(kMergeDevA, 1), life(merge_at(1), std::nullopt));
  v.other = {{"future", 1}};
  const NoteMerge m = merge(v, v);
  EXPECT_EQ(m.merged, v);
  EXPECT_FALSE(m.conflict_copy.has_value());
  EXPECT_TRUE(std::holds_alternative<std::monostate>(m.body_note));
  EXPECT_FALSE(m.revived);
}

// The body, each case checked in both orders: the merge must not
// depend on which version comes first.
TEST(MergeNoteVersions, BodyWinnerConflictCopiesAndHeldEdits) {
  struct Case {
    const char* name;
    NoteFile a, b;
    Stamped<SyncBody> body;                   // the merged body
    std::optional<Stamped<SyncBody>> copied;  // the conflict copy's body
    BodyNote note;
    std::vector<Stamp> held;
  };
  // The held edit is given the later time, 6 against the seal's 5, so a seal that wins in these
  // cases cannot have won by being newer.
  const Stamp h = merge_stamp(kMergeDevB, 6);  // a plain edit that a seal holds back
  const Stamp s = merge_stamp(kMergeDevA, 5);  // the seal
  // The vectors decide how the bodies relate: one that covers the other body's stamp had seen that
  // edit. In the second case B's vector covers A at 9 while A's has nothing for B, so B's text
  // wins although its stamp is only 2. If neither covers the other, the edits are concurrent and
  // the later wins, as 4 does over 3. In the two cases where a held edit is met again, A's vector
  // covers h, so nothing is concurrent; h is recognised only because it is in the held list, and
  // becomes a held pair under a seal or a conflict copy under plain text.
  const Case cases[] = {
      {"an edit that had seen the other wins", merge_version(html("old", merge_stamp(kMergeDevA, 1)), {{kMergeDevA, merge_at(1)}}),
       merge_version(html("new", merge_stamp(kMergeDevB, 2)), {{kMergeDevA, merge_at(1)}, {kMergeDevB, merge_at(2)}}), html("new", merge_stamp(kMergeDevB, 2)),
       std::nullopt, std::monostate{}, {}},
      {"an edit that had seen the other wins with an earlier stamp",
       merge_version(html("old", merge_stamp(kMergeDevA, 9)), {{kMergeDevA, merge_at(9)}}),
       merge_version(html("new", merge_stamp(kMergeDevB, 2)), {{kMergeDevA, merge_at(9)}, {kMergeDevB, merge_at(2)}}), html("new", merge_stamp(kMergeDevB, 2)),
       std::nullopt, std::monostate{}, {}},
      {"concurrent edits: the later wins, the other is copied", merge_version(html("mine", merge_stamp(kMergeDevA, 3)), {{kMergeDevA, merge_at(3)}}),
       merge_version(html("yours", merge_stamp(kMergeDevB, 4)), {{kMergeDevB, merge_at(4)}}), html("yours", merge_stamp(kMergeDevB, 4)),
       html("mine", merge_stamp(kMergeDevA, 3)), std::monostate{}, {}},
      {"concurrent edits with the same text", merge_version(html("same", merge_stamp(kMergeDevA, 3)), {{kMergeDevA, merge_at(3)}}),
       merge_version(html("same", merge_stamp(kMergeDevB, 4)), {{kMergeDevB, merge_at(4)}}), html("same", merge_stamp(kMergeDevB, 4)), std::nullopt,
       std::monostate{}, {}},
      {"html loses to a later empty body: copied", merge_version(html("text", merge_stamp(kMergeDevA, 3)), {{kMergeDevA, merge_at(3)}}),
       merge_version(no_body(merge_stamp(kMergeDevB, 4)), {{kMergeDevB, merge_at(4)}}), no_body(merge_stamp(kMergeDevB, 4)), html("text", merge_stamp(kMergeDevA, 3)),
       std::monostate{}, {}},
      {"html beats an earlier empty body: nothing copied", merge_version(html("text", merge_stamp(kMergeDevA, 5)), {{kMergeDevA, merge_at(5)}}),
       merge_version(no_body(merge_stamp(kMergeDevB, 4)), {{kMergeDevB, merge_at(4)}}), html("text", merge_stamp(kMergeDevA, 5)), std::nullopt,
       std::monostate{}, {}},
      {"a seal beats a later concurrent edit and holds it", merge_version(sealed(s), {{kMergeDevA, merge_at(5)}}),
       merge_version(html("edit", h), {{kMergeDevB, merge_at(6)}}), sealed(s), std::nullopt, HeldPair{h, s}, {h}},
      {"an unstamped seal holds with no sealed stamp", merge_version(sealed(std::nullopt), {}),
       merge_version(html("edit", h), {{kMergeDevB, merge_at(6)}}), sealed(std::nullopt), std::nullopt,
       HeldPair{h, std::nullopt}, {h}},
      {"an edit made after seeing the seal wins", merge_version(sealed(s), {{kMergeDevA, merge_at(5)}}),
       merge_version(html("edit", h), {{kMergeDevA, merge_at(5)}, {kMergeDevB, merge_at(6)}}), html("edit", h), std::nullopt,
       std::monostate{}, {}},
      {"a seal and an edit that saw each other: the seal wins, nothing held",
       merge_version(sealed(s), {{kMergeDevA, merge_at(5)}, {kMergeDevB, merge_at(6)}}), merge_version(html("edit", h), {{kMergeDevA, merge_at(5)}, {kMergeDevB, merge_at(6)}}),
       sealed(s), std::nullopt, std::monostate{}, {}},
      {"the held edit met again under the seal is held again",
       merge_version(sealed(merge_stamp(kMergeDevA, 8)), {{kMergeDevA, merge_at(8)}, {kMergeDevB, merge_at(6)}}, {h}), merge_version(html("edit", h), {{kMergeDevB, merge_at(6)}}),
       sealed(merge_stamp(kMergeDevA, 8)), std::nullopt, HeldPair{h, merge_stamp(kMergeDevA, 8)}, {h}},
      {"the held edit met again after the seal was undone is copied",
       merge_version(html("unsealed", merge_stamp(kMergeDevA, 8)), {{kMergeDevA, merge_at(8)}, {kMergeDevB, merge_at(6)}}, {h}),
       merge_version(html("edit", h), {{kMergeDevB, merge_at(6)}}), html("unsealed", merge_stamp(kMergeDevA, 8)), html("edit", h),
       std::monostate{}, {h}},
      {"concurrent seals: the losing one is copied", merge_version(sealed(merge_stamp(kMergeDevA, 3)), {{kMergeDevA, merge_at(3)}}),
       merge_version(withdrawn(merge_stamp(kMergeDevB, 4)), {{kMergeDevB, merge_at(4)}}), withdrawn(merge_stamp(kMergeDevB, 4)), sealed(merge_stamp(kMergeDevA, 3)),
       std::monostate{}, {}},
      {"a seal beats a concurrent withdrawal: nothing copied", merge_version(sealed(merge_stamp(kMergeDevA, 5)), {{kMergeDevA, merge_at(5)}}),
       merge_version(withdrawn(merge_stamp(kMergeDevB, 4)), {{kMergeDevB, merge_at(4)}}), sealed(merge_stamp(kMergeDevA, 5)), std::nullopt, std::monostate{}, {}},
  };
  for (const Case& c : cases) {
    for (const bool swapped : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (swapped ? " (swapped)" : ""));
      const NoteMerge m = swapped ? merge(c.b, c.a) : merge(c.a, c.b);
      EXPECT_EQ(m.merged.body, c.body);
      EXPECT_EQ(m.body_note, c.note);
      EXPECT_EQ(m.merged.held, c.held);
      // No case here carries a deletion, so there is none to withdraw.
      EXPECT_FALSE(m.revived);
      if (c.copied) {
        ASSERT_TRUE(m.conflict_copy.has_value());
        // The expected copy is built from the merged note by the same make_conflict_copy, so this
        // checks which body was copied and not how a copy is put together.
        EXPECT_EQ(*m.conflict_copy, make_conflict_copy(m.merged, *c.copied));
      } else {
        EXPECT_FALSE(m.conflict_copy.has_value());
      }
    }
    // The checks above look at the body and the held list; comparing the whole merged notes also
    // catches any other field that depends on the order.
    const NoteMerge ab = merge(c.a, c.b);
    EXPECT_EQ(ab.merged, merge(c.b, c.a).merged) << c.name;
  }
}

// Three pairs in which the deletion's lifecycle wins the field merge each time, so the outcome
// rests on whether a version carrying that lifecycle also covers the merged body's stamp, device B
// at 3.
TEST(MergeNoteVersions, ADeletionStandsOnlyWhenItHadSeenTheMergedBody) {
  const Stamped<SyncBody> edit = html("edit", merge_stamp(kMergeDevB, 3));
  // The archive time sits beside the deletion so that the test can tell a withdrawal, which clears
  // only the deletion, from a reset of the whole lifecycle.
  const Stamped<Lifecycle> deletion = stamped(merge_stamp(kMergeDevA, 5), life(merge_at(1), merge_at(5)));
  struct Case {
    const char* name;
    NoteFile a, b;
    std::optional<Timestamp> deleted_at;
    bool revived;
  };
  // Its vector has no entry for device B, so this version deleted the note without knowing of the
  // edit at 3.
  NoteFile deleter = merge_version(html("old", merge_stamp(kMergeDevA, 1)), {{kMergeDevA, merge_at(5)}});
  deleter.lifecycle = deletion;
  NoteFile informed_deleter = deleter;
  informed_deleter.vv[kMergeDevB] = merge_at(3);
  informed_deleter.body = edit;
  // Covers the old body at A 1, so the edit wins the body, but not the deletion at A 5. That gap
  // is what makes the first case count as revived.
  NoteFile late_editor = merge_version(edit, {{kMergeDevA, merge_at(1)}, {kMergeDevB, merge_at(3)}});
  // Had seen the deletion's stamp, but carries an older lifecycle.
  NoteFile aware_editor = late_editor;
  // With A at 5 in this vector and the older lifecycle at 4 covered by the deleter's, each side
  // has seen the other's lifecycle and the later stamp, the deletion, wins. It still falls, as the
  // deleter never saw the edit and this version does not carry the deletion. Both vectors cover
  // stamp 5, so revived stays false.
  aware_editor.vv[kMergeDevA] = merge_at(5);
  aware_editor.lifecycle = stamped(merge_stamp(kMergeDevA, 4), life(merge_at(1), std::nullopt));
  const Case cases[] = {
      {"deleted without seeing the edit", deleter, late_editor, std::nullopt, true},
      {"deleted after seeing the edit", informed_deleter, late_editor, merge_at(5), false},
      {"withdrawn, though both had seen the deletion", deleter, aware_editor, std::nullopt, false},
  };
  for (const Case& c : cases) {
    for (const bool swapped : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (swapped ? " (swapped)" : ""));
      const NoteMerge m = swapped ? merge(c.b, c.a) : merge(c.a, c.b);
      EXPECT_EQ(m.merged.body, edit);
      // A withdrawn deletion keeps its stamp; only the deletion time and the tombstone flag are
      // cleared, and the archive time at 1 stays.
      EXPECT_EQ(m.merged.lifecycle.stamp, deletion.stamp);
      EXPECT_EQ(m.merged.lifecycle.value, life(merge_at(1), c.deleted_at));
      EXPECT_EQ(m.revived, c.revived);
    }
  }
}

// The bodies at A 8 and B 7 are concurrent, so "mine" wins and "yours" goes to the copy. The
// deletion stands because its version's vector reaches A 9, which covers the winning body. Erasing
// then empties the body but leaves its stamp at A 8.
TEST(MergeNoteVersions, ATombstoneErasesTheBodyButNotTheConflictCopy) {
  NoteFile a = merge_version(html("mine", merge_stamp(kMergeDevA, 8)), {{kMergeDevA, merge_at(9)}});
  a.lifecycle = stamped(merge_stamp(kMergeDevA, 9), life(std::nullopt, merge_at(9), true));
  const NoteFile b = merge_version(html("yours", merge_stamp(kMergeDevB, 7)), {{kMergeDevB, merge_at(7)}});
  for (const bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "swapped" : "in order");
    const NoteMerge m = swapped ? merge(b, a) : merge(a, b);
    EXPECT_TRUE(m.merged.is_tombstone());
    EXPECT_EQ(m.merged.body, no_body(merge_stamp(kMergeDevA, 8)));
    EXPECT_EQ(m.body_note, BodyNote{BodyErased{}});
    ASSERT_TRUE(m.conflict_copy.has_value());
    EXPECT_EQ(m.conflict_copy->body, html("yours", merge_stamp(kMergeDevB, 7)));
    // The copy is made from the merged note, which is a tombstone here, so these two checks make
    // sure it does not inherit the deletion.
    EXPECT_FALSE(m.conflict_copy->is_tombstone());
    EXPECT_FALSE(m.conflict_copy->lifecycle.value.deleted_at.has_value());
  }

  // A held pair is still reported; the closed body stays closed.
  NoteFile sealer = merge_version(sealed(merge_stamp(kMergeDevA, 5)), {{kMergeDevA, merge_at(9)}});
  // Reuses the tombstone lifecycle at A 9, which this version's vector covers along with its seal
  // at 5, so the deletion stands again.
  sealer.lifecycle = a.lifecycle;
  const NoteFile editor = merge_version(html("edit", merge_stamp(kMergeDevB, 6)), {{kMergeDevB, merge_at(6)}});
  const NoteMerge m = merge(sealer, editor);
  // Erasing a sealed body leaves a withdrawn one under the same stamp, not an empty one.
  EXPECT_EQ(m.merged.body, withdrawn(merge_stamp(kMergeDevA, 5)));
  // The body note has room for one report, and the held pair takes precedence over BodyErased.
  EXPECT_EQ(m.body_note, BodyNote{(HeldPair{merge_stamp(kMergeDevB, 6), merge_stamp(kMergeDevA, 5)})});
}

// Joining gives 40 different stamps from device A, at 100 to 139, and two from B, and the list is
// cut to 32. By time alone A would fill it and B would drop out, so the newest stamp of each
// device is kept first: B's 2 stays, B's 1 goes, and A gets the other 31 places.
TEST(MergeNoteVersions, HeldListKeepsTheNewestOfEveryDeviceWithinTheBound) {
  std::vector<Stamp> held_a, held_b;
  for (int i = 0; i < 40; ++i) held_a.push_back(merge_stamp(kMergeDevA, 100 + i));
  held_b = {merge_stamp(kMergeDevB, 1), merge_stamp(kMergeDevB, 2)};
  for (int i = 0; i < 10; ++i) held_b.push_back(merge_stamp(kMergeDevA, 100 + i));  // repeats of a's
  const NoteFile a = merge_version(html("x", merge_stamp(kMergeDevA, 1)), {{kMergeDevA, merge_at(1)}}, held_a);
  const NoteFile b = merge_version(html("x", merge_stamp(kMergeDevA, 1)), {{kMergeDevA, merge_at(1)}}, held_b);

  // b's newest stamp, then the 31 newest of a's.
  std::vector<Stamp> want{merge_stamp(kMergeDevB, 2)};
  // 109 + 30 = 139, so these are A's newest 31 in ascending order, each once despite the repeats
  // in held_b.
  for (int i = 0; i < 31; ++i) want.push_back(merge_stamp(kMergeDevA, 109 + i));
  EXPECT_EQ(merge(a, b).merged.held, want);
  EXPECT_EQ(merge(b, a).merged.held, want);
}

// These fields have no stamps, so each needs a rule that gives the same answer in either order:
// the greater author, the earlier creation time, either side's from_claude, and the later time per
// device in the vector, here A 4 from a and B 3 from b.
TEST(MergeNoteVersions, RecordFieldsOutsideTheStampedOnes) {
  NoteFile a = merge_version(html("x", merge_stamp(kMergeDevA, 1)), {{kMergeDevA, merge_at(4)}, {kMergeDevB, merge_at(1)}});
  NoteFile b = merge_version(html("x", merge_stamp(kMergeDevA, 1)), {{kMergeDevB, merge_at(3)}});
  a.author = "alice";
  b.author = "bob";
  a.created_at = merge_at(2);
  b.created_at = merge_at(1);
  b.from_claude = true;
  a.conflict_of = "01HZZZZZZZZZZZZZZZZZZZZZN0";
  a.other = {{"a_only", 1}};
  b.other = {{"b_only", 2}};
  for (const bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "swapped" : "in order");
    const NoteFile m = swapped ? merge(b, a).merged : merge(a, b).merged;
    EXPECT_EQ(m.id, kMergedNote);
    EXPECT_EQ(m.author, "bob");
    EXPECT_EQ(m.created_at, merge_at(1));
    EXPECT_TRUE(m.from_claude);
    EXPECT_EQ(m.conflict_of, "01HZZZZZZZZZZZZZZZZZZZZZN0");
    EXPECT_EQ(m.vv, (VersionVector{{kMergeDevA, merge_at(4)}, {kMergeDevB, merge_at(3)}}));
    EXPECT_EQ(m.other, (JsonMembers{{"a_only", 1}, {"b_only", 2}}));
  }
  // Now the creation time is on one side only, so a's 2 is used, and conflict_of is on both, so
  // the greater id, ending in N9, wins over N0.
  b.created_at.reset();
  b.conflict_of = "01HZZZZZZZZZZZZZZZZZZZZZN9";
  const NoteFile m = merge(a, b).merged;
  EXPECT_EQ(m.created_at, merge_at(2));
  EXPECT_EQ(m.conflict_of, "01HZZZZZZZZZZZZZZZZZZZZZN9");
}

TEST(MergeNoteVersions, EachStampedFieldGoesWholeToItsOwnWinner) {
  // a changed the pin and the tags, b the colour, concurrently.
  NoteFile a = merge_version(html("x", merge_stamp(kMergeDevA, 1)), {{kMergeDevA, merge_at(5)}});
  NoteFile b = merge_version(html("x", merge_stamp(kMergeDevA, 1)), {{kMergeDevA, merge_at(1)}, {kMergeDevB, merge_at(4)}});
  a.pin = stamped(merge_stamp(kMergeDevA, 5), PinState{true, 2.5});
  // Device B's vector covers A only up to 1 and a's has nothing for B, so the tags at A 3 and B 4
  // are concurrent and B's list wins, even though a's pin at 5 is the newest change of all.
  a.tags = stamped<std::vector<std::string>>(merge_stamp(kMergeDevA, 3), {"a"});
  b.tags = stamped<std::vector<std::string>>(merge_stamp(kMergeDevB, 4), {"b"});
  // The extra key belongs to the colour and has to travel with it, which the comparison of the
  // whole field checks.
  b.color = {merge_stamp(kMergeDevB, 2), PaperColor::teal, {{"x", 1}}};
  b.stack = stamped<std::string>(merge_stamp(kMergeDevB, 4), "01HZZZZZZZZZZZZZZZZZZZZZS1");
  const NoteFile m = merge(a, b).merged;
  EXPECT_EQ(m.pin, a.pin);
  EXPECT_EQ(m.tags, b.tags);  // the list is one value: never combined
  EXPECT_EQ(m.color, b.color);
  EXPECT_EQ(m.stack, b.stack);
  EXPECT_EQ(m.dates, a.dates);
  EXPECT_EQ(merge(b, a).merged, m);
}

}  // namespace
}  // namespace quillory
