/*
 * Runs organization_hints_compute on rows written straight into the store, and word_set on plain
 * strings. The fixture's of() reduces one note's hints to (kind, target) pairs in the order built,
 * so a missing, extra or reordered hint fails the comparison. The hints are computed as of the
 * fixture's fixed now_, which lets a boundary be tested to the millisecond. Note ages matter
 * throughout: a smaller age makes a newer note, which comes earlier among the candidates.
 */
#include "core/organization/organization_hints.h"

#include <gtest/gtest.h>

#include "core/organization/organization_test_fixture.h"
#include "core/organization/word_set.h"

namespace quillory::organisation_test {
namespace {

using std::chrono::days;
using std::chrono::milliseconds;

TEST(WordSetTest, KeepsLongRunsLowerCasedAndCapsAtTheFirst256) {
  // "Go", "to", "ok" and "x2" have two characters and drop out, while "ÉCOLE" shows that
  // lower-casing reaches beyond ASCII.
  EXPECT_EQ(word_set("Go to the ÉCOLE, ok? x2 ab3"), (WordSet{"the", "école", "ab3"}));
  EXPECT_TRUE(word_set("a b c de").empty());
  std::string many;
  // Yields w1000 to w1299, all distinct, so the 256th and last word kept is w1255.
  for (int i = 0; i < 300; ++i) many += "w" + std::to_string(1000 + i) + " ";
  WordSet s = word_set(many);
  EXPECT_EQ(s.size(), 256u);
  EXPECT_TRUE(s.contains("w1255"));
  EXPECT_FALSE(s.contains("w1256"));
}

// N1's text names both "dentist" and "garden party", yet one tag hint is expected: a note gets a
// single tag pick.
TEST_F(OrganisationTest, TagHintNeedsEveryWordAndSkipsTagsTheNoteHasInAnyCase) {
  note("N1", "call the dentist about the garden party");
  note("N2", "garden party plans", 10);
  tag("N2", "T0", "GARDEN party");
  tag("N2", "T1", "dentist");
  tag("N2", "T2", "ab");  // no word of three letters: never suggested
  EXPECT_EQ(of("N1"), (Pairs{{"tag", "dentist"}}));
  // N2 already carries "GARDEN party"; "dentist" is not in its text.
  EXPECT_EQ(of("N2"), Pairs{});

  // N2 has no hints, so index 0 must be N1's.
  auto all = hints();
  ASSERT_FALSE(all.hints.empty());
  EXPECT_EQ(all.hints[0].label, "Add #dentist");
  EXPECT_EQ(all.hints[0].excerpt, "call the dentist about the garden party");
}

TEST_F(OrganisationTest, StackHintByNameOrTagInUseSkipsOwnAndArchivedStacks) {
  add_stack_named("S1", "Recipes", 1);
  add_stack_named("S2", "Travel", 2);
  add_stack_named("S3", "Groceries", 3);
  exec("UPDATE stacks SET archived_at='2026-01-02T00:00:00.000Z' WHERE id='S3'");
  // X1 puts the tag "lisbon" in use in Travel. That links the word to S2 for the notes below, and
  // also makes the tag available as a tag hint.
  note("X1", "lisbon flights", 0, "S2");
  tag("X1", "T9", "lisbon");
  // Gives the notes' own stack a name that N3's text contains, so N3 tests that a note is not sent
  // to where it already is.
  exec("UPDATE stacks SET name='Inbox' WHERE id=?1", {std::string(kStackA)});

  note("N1", "new recipes for the lisbon trip");  // both named: the first stack by sort wins
  note("N2", "book lisbon hotel", 5);             // by the tag used in Travel
  note("N3", "groceries for the inbox", 9);       // archived stack and own stack
  EXPECT_EQ(of("N1"), (Pairs{{"tag", "lisbon"}, {"stack", "S1"}}));
  EXPECT_EQ(of("N2"), (Pairs{{"tag", "lisbon"}, {"stack", "S2"}}));
  EXPECT_EQ(of("N3"), Pairs{});
  // The label shows the stack's name, whereas the target compared above holds its id.
  for (const auto& h : hints().hints) {
    if (h.noteId == "N1" && h.kind == OrganizationKind::stack) {
      EXPECT_EQ(h.label, "Looks like Recipes. Move?");
    }
  }
}

TEST_F(OrganisationTest, DuplicatePointsToTheSmallerIdAcrossStacksAndSimilarToANewerCandidate) {
  const std::string text = "alpha bravo charlie delta echo foxtrot";
  // The explicit hash is what makes N1, N2 and N4 twins; without one the fixture derives a
  // different hash from each id.
  note("N1", text, 20, kStackA, "same");
  note("N2", text, 10, kStackA, "same");
  add_stack("ZB", "off");
  note("N3", "only here", 0, "ZB", "other");
  note("N4", text, 0, "ZB", "same");
  EXPECT_EQ(of("N2"), (Pairs{{"duplicate", "N1"}}));
  // N1 has no older twin; N2 is newer and earlier among the candidates.
  EXPECT_EQ(of("N1"), (Pairs{{"similar", "N2"}}));
  // N1 and N2 both share N4's hash, and the smaller id is the one named.
  EXPECT_EQ(of("N4", "ZB"), (Pairs{{"duplicate", "N1"}}));
  auto labels = hints().hints;
  ASSERT_EQ(labels.size(), 2u);
  // N2 is ten seconds newer than N1, so its duplicate hint precedes N1's similar hint.
  EXPECT_EQ(labels[0].label, "Same text as another note");
  EXPECT_EQ(labels[1].label, "Similar to another note");
}

TEST_F(OrganisationTest, SimilarityNeedsEightyFivePercentOfTheUnion) {
  // 20 distinct words in the union: 17 shared is similar, 16 is not.
  auto words = [](int from, int to) {
    std::string s;
    for (int i = from; i < to; ++i) s += "word" + std::to_string(100 + i) + " ";
    return s;
  };
  struct Case {
    int shared;
    bool similar;
  } cases[] = {{17, true}, {16, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shared);
    // Frees the ids N1 and N2 for the next case.
    exec("DELETE FROM notes");
    // Splits the unshared words between the notes: 17 shared gives 2 and 1, 16 shared gives 2 and
    // 2, so the union stays at 20. That makes 17/20 = 0.85, just enough, and 16/20 = 0.80. The
    // ranges from 50 and from 80 overlap neither each other nor the shared words.
    const int own = (20 - c.shared + 1) / 2;
    note("N1", words(0, c.shared) + words(50, 50 + own), 5);
    // N2 is the newer note, so the similar hint is expected on N1.
    note("N2", words(0, c.shared) + words(80, 80 + (20 - c.shared - own)), 0);
    EXPECT_EQ(!of("N1").empty(), c.similar);
  }
  exec("DELETE FROM notes");
  // The word sets are identical but have only four words, too few for a similar hint; six were
  // enough in the duplicate test. The hashes differ, so there is no duplicate hint either.
  note("N1", "one two three four", 5);
  note("N2", "one two three four", 0);
  EXPECT_EQ(of("N1"), Pairs{});
}

// Both limits are inclusive: A6 at exactly 30 days is stale and A3 at exactly seven is done, while
// A4 misses by one millisecond. A5 is past both limits and gets nothing because it is pinned.
TEST_F(OrganisationTest, StaleAndDoneBoundaries) {
  struct Case {
    const char* id;
    std::string touched;
    std::optional<std::string> checked;
    bool pinned;
    const char* expected;  // kind word or "" for none
  } cases[] = {
      {"A1", ago(days{31}), std::nullopt, false, "stale"},
      {"A2", ago(days{29}), std::nullopt, false, ""},
      {"A3", ago(days{1}), ago(days{7}), false, "done"},
      {"A4", ago(days{1}), ago(days{7} - milliseconds{1}), false, ""},
      {"A5", ago(days{40}), ago(days{8}), true, ""},
      {"A6", ago(days{30}), std::nullopt, false, "stale"},
  };
  for (const Case& c : cases) {
    // Two words are too few for similarity and the hashes differ by id, so the shared text adds no
    // hints of its own.
    note(c.id, "plain words", 0);
    exec("UPDATE notes SET touched_at=?1, checked_at=?2, pinned=?3 WHERE id=?4", {c.touched, c.checked, c.pinned, c.id});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Pairs got = of(c.id);
    if (std::string(c.expected).empty()) {
      EXPECT_EQ(got, Pairs{});
    } else {
      // Archive kinds point at nothing, so their target is empty.
      EXPECT_EQ(got, (Pairs{{c.expected, ""}}));
    }
  }
}

TEST_F(OrganisationTest, DismissalsSuppressTheirPickWithoutFallingBackAndExpireForArchiveKinds) {
  note("N1", "garden dentist", 0);
  note("N2", "plain text", 5);
  exec("UPDATE notes SET touched_at=?1 WHERE id='N2'", {ago(days{60})});
  note("N3", "plain text too", 6);
  // N3 is past both limits, untouched for 60 days and done for 20, and is expected to get only the
  // done hint.
  exec("UPDATE notes SET touched_at=?1, checked_at=?2 WHERE id='N3'", {ago(days{60}), ago(days{20})});
  // Tagging N2 merely makes both tags exist; its own text names neither, so it gets no tag hint.
  tag("N2", "T1", "dentist");
  tag("N2", "T2", "garden");
  auto dismiss = [&](const char* id, const char* kind, const char* target, std::string at) {
    exec("INSERT INTO organization_dismissals(note_id,kind,target,dismissed_at) VALUES(?1,?2,?3,?4)",
         {id, kind, target, at});
  };
  dismiss("N1", "tag", "dentist", ago(days{400}));  // the first pick: held for good, no fallback to garden
  dismiss("N2", "stale", "", ago(days{29}));        // still within 30 days
  dismiss("N3", "done", "", ago(days{7}));          // exactly seven days: expired
  EXPECT_EQ(of("N1"), Pairs{});
  EXPECT_EQ(of("N2"), Pairs{});
  EXPECT_EQ(of("N3"), (Pairs{{"done", ""}}));

  // At exactly 30 days the stale dismissal has run out, one day after the value that still held
  // above.
  exec("UPDATE organization_dismissals SET dismissed_at=?1 WHERE note_id='N2'", {ago(days{30})});
  EXPECT_EQ(of("N2"), (Pairs{{"stale", ""}}));
}

TEST_F(OrganisationTest, CutsAtSixteenAndTendDueFollowsSettings) {
  // Twenty stale notes, four more than the answer holds. N10 has age 0 and is therefore the newest
  // and first.
  for (int i = 0; i < 20; ++i) {
    const std::string id = "N" + std::to_string(10 + i);
    note(id, "plain", i);
    exec("UPDATE notes SET touched_at=?1 WHERE id=?2", {ago(days{45}), id});
  }
  auto full = hints();
  EXPECT_EQ(full.hints.size(), 16u);
  EXPECT_EQ(full.hints.front().noteId, "N10");
  EXPECT_TRUE(full.tendDue);

  // One millisecond ahead of now_ holds tending back; a tendAfter equal to now_, set next, no
  // longer does.
  exec("INSERT INTO settings(key,json) VALUES('organization',?1)",
       {"{\"tendAfter\":\"" + time_format_stamp(now_ + milliseconds{1}) + "\"}"});
  EXPECT_FALSE(hints().tendDue);
  exec("UPDATE settings SET json=?1 WHERE key='organization'", {"{\"tendAfter\":\"" + time_format_stamp(now_) + "\"}"});
  EXPECT_TRUE(hints().tendDue);
  // This replaces the whole object, so tendAfter is gone and tend is back to its default of on.
  // tendDue is false here because there is nothing left to suggest.
  exec("UPDATE settings SET json='{\"archive\":false}' WHERE key='organization'");
  auto none = hints();
  EXPECT_TRUE(none.hints.empty());
  EXPECT_FALSE(none.tendDue);
}

TEST_F(OrganisationTest, LeavesOutTrashedArchivedSealedAndUnknownStacks) {
  note("N1", "plain", 0);
  note("N2", "plain", 1);
  note("N3", "plain", 2);
  // Without a WHERE clause this makes all three notes stale, so each would earn a hint but for the
  // state set on it below.
  exec("UPDATE notes SET touched_at=?1", {ago(days{45})});
  exec("UPDATE notes SET deleted_at=?1 WHERE id='N1'", {ago(days{1})});
  exec("UPDATE notes SET archived_at=?1 WHERE id='N2'", {ago(days{1})});
  exec("INSERT INTO vault_entries (note_id, label, nonce, ciphertext, vaulted_at) "
       "VALUES ('N3', 'l', x'00', x'00', '2026-01-01T00:00:00.000Z')");
  EXPECT_TRUE(hints().hints.empty());
  // An unknown stack is an empty answer rather than an error; hints() would report a failed
  // result.
  auto unknown = hints("NO-SUCH-STACK");
  EXPECT_TRUE(unknown.hints.empty());
  EXPECT_FALSE(unknown.tendDue);
}

}  // namespace
}  // namespace quillory::organisation_test
