/*
 * Runs the stack listing, note search, reading by id and the open check on a store, and compares
 * which notes come back, in what order and with what text. A test first puts notes and stacks into
 * a state through the fixture's helpers or direct SQL, then reads through the wrappers below. The
 * wrappers treat a refusal as a test failure, so expected refusals are tested by calling the
 * operation itself. The text shortening is tested at the end on plain strings, without the
 * fixture.
 */
#include "core/claude/tools/claude_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/claude/tools/claude_lookups.h"
#include "core/claude/tools/claude_summary.h"
#include "core/claude/tools/claude_test_fixture.h"
#include "core/search/search_query.h"
#include "core/search/search_tags.h"

namespace quillory {
namespace {

using claude_test::ClaudeTest;
using claude_test::claude_kind_of;
using claude_test::kHome;

// Keeps the answer's order, so comparing with a plain vector also checks the ranking; tests that
// don't care about order sort both sides first.
std::vector<std::string> hit_ids(const ClaudeSearchResult& r) {
  std::vector<std::string> out;
  for (const auto& h : r.hits) out.push_back(h.id);
  return out;
}

// Unwraps the operations' results so that a test can compare answers in one expression.
class ClaudeReading : public ClaudeTest {
 protected:
  ClaudeSearchResult search(NoteSearch s) {
    auto r = claude_search_notes(store(), s);
    // EXPECT, not ASSERT: ASSERT returns without a value, which does not compile in a function
    // that has a result. The error is read only when the check fails, so a good answer never
    // touches r.error().
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : ClaudeSearchResult{};
  }
  // Everything but the text stays at its default: archived notes are left out and the limit of 0
  // asks for 50.
  ClaudeSearchResult search(const std::string& text) {
    NoteSearch s;
    s.text = text;
    return search(s);
  }
  ClaudeNoteList get(std::vector<std::string> ids) {
    auto r = claude_get_notes(store(), ids);
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : ClaudeNoteList{};
  }
};

// Every note holds the word "walrus", so the text cannot explain a missing hit; each hidden note
// breaks a single visibility condition.
TEST_F(ClaudeReading, OnlyNotesOfSharedUnarchivedStacksOutsideTrashAndVaultAreSeen) {
  add_named_stack("01HZZZZZZZZZZZZZZZZZZZZZC3", "Private", false);
  add_named_stack("01HZZZZZZZZZZZZZZZZZZZZZD4", "Old", true);
  // The fixture's insert sets no archived_at, so the stack is archived afterwards. Its Claude
  // switch stays on, which leaves the archiving as the only reason to hide it.
  exec("UPDATE stacks SET archived_at = '2026-02-01T00:00:00.000Z' WHERE id = '01HZZZZZZZZZZZZZZZZZZZZZD4'");
  const Note shown = note("<p>walrus shown</p>");
  const Note archived = note("<p>walrus archived</p>");
  archive(archived);
  Note trashed = note("<p>walrus trashed</p>");
  trash(trashed);
  const Note vaulted = sealed(note("<p>walrus sealed</p>"));
  const Note private_note = note("<p>walrus private</p>", "01HZZZZZZZZZZZZZZZZZZZZZC3");
  const Note old_stack = note("<p>walrus old</p>", "01HZZZZZZZZZZZZZZZZZZZZZD4");

  // An archived note is visible to Claude, yet a search returns it only when asked to.
  EXPECT_EQ(hit_ids(search("walrus")), std::vector<std::string>{shown.id});
  NoteSearch with_archived;
  with_archived.text = "walrus";
  with_archived.archived = true;
  auto both = hit_ids(search(with_archived));
  std::ranges::sort(both);
  std::vector<std::string> expected{shown.id, archived.id};
  std::ranges::sort(expected);
  EXPECT_EQ(both, expected);

  // Reading by id has no archived switch: the archived note comes back marked as such. Both lists
  // follow the order of the ids asked for.
  const auto got = get({shown.id, archived.id, trashed.id, vaulted.id, private_note.id, old_stack.id});
  ASSERT_EQ(got.notes.size(), 2u);
  EXPECT_TRUE(got.notes[1].archived);
  EXPECT_EQ(got.missing, (std::vector<std::string>{trashed.id, vaulted.id, private_note.id, old_stack.id}));

  EXPECT_TRUE(claude_open_note(store(), archived.id));
  // A hidden note and an id that was never used get the same code and message, so the answer does
  // not reveal that a hidden note exists.
  for (const auto& id : {trashed.id, vaulted.id, private_note.id, old_stack.id, std::string("nope")}) {
    auto open = claude_open_note(store(), id);
    ASSERT_FALSE(open) << id;
    EXPECT_EQ(open.error().code_text(), "claude_no_note");
    EXPECT_EQ(open.error().user_message(), "Claude can't find a note with that id.");
  }

  auto stacks = claude_list_stacks(store());
  ASSERT_TRUE(stacks);
  ASSERT_EQ(stacks->stacks.size(), 1u);
  EXPECT_EQ(stacks->stacks[0].name, "Home");
  EXPECT_EQ(stacks->stacks[0].notes, 1u);  // neither the archived, the trashed nor the sealed note
  EXPECT_EQ(stacks->hidden, 1u);           // Private; the archived stack counts for neither

  // Switching a stack's Claude switch off hides everything in it.
  exec("UPDATE stacks SET claude = 0 WHERE id = ?1", {std::string(kHome)});
  EXPECT_TRUE(search("walrus").hits.empty());
  EXPECT_TRUE(get({shown.id}).notes.empty());
}

// Sixty notes lie a minute apart, more than the default limit of 50, so both the cut and the order
// show.
TEST_F(ClaudeReading, ListingWithoutTextIsNewestFirstAndLimited) {
  std::vector<std::string> ids;
  for (int i = 0; i < 60; ++i) {
    char stamp[32];
    // The loop index becomes the minute, so a higher index is a newer note and ids[59] is the
    // newest.
    std::snprintf(stamp, sizeof stamp, "2026-01-01T00:%02d:00.000Z", i);
    ids.push_back(note_at("<p>item " + std::to_string(i) + "</p>", stamp).id);
  }
  // Empty text lists notes instead of matching words; the excerpt then equals the first line for
  // these short notes.
  auto r = search("");
  ASSERT_EQ(r.hits.size(), 50u);
  EXPECT_EQ(r.hits[0].id, ids[59]);
  EXPECT_EQ(r.hits[0].first_line, "item 59");
  EXPECT_EQ(r.hits[0].excerpt, "item 59");
  NoteSearch many;
  // Above the cap of 200, but still answered rather than refused; all 60 notes fit under the cap.
  many.limit = 500;
  EXPECT_EQ(search(many).hits.size(), 60u);
  NoteSearch two;
  two.limit = 2;
  EXPECT_EQ(hit_ids(search(two)), (std::vector<std::string>{ids[59], ids[58]}));
}

// Two stacks differ only in the case of their name, and the three notes share a word but not a
// date.
TEST_F(ClaudeReading, FiltersByStackKindAndDates) {
  add_named_stack("01HZZZZZZZZZZZZZZZZZZZZZC3", "work", true);
  add_named_stack("01HZZZZZZZZZZZZZZZZZZZZZD4", "WORK", true, 2);
  const Note a = note_at("<p>otter one</p>", "2026-01-05T00:00:00.000Z");
  const Note b = note_at("<p>otter two</p>", "2026-01-10T00:00:00.000Z", "01HZZZZZZZZZZZZZZZZZZZZZC3");
  const Note c = note_at("<p>otter three</p>", "2026-01-15T00:00:00.000Z", "01HZZZZZZZZZZZZZZZZZZZZZD4");

  NoteSearch s;
  s.text = "otter";
  // Spaces around the name and its case are ignored, so both "work" and "WORK" match. The note
  // from the 15th comes before the one from the 10th, and the one in Home is left out.
  s.stack = "  Work ";
  EXPECT_EQ(hit_ids(search(s)), (std::vector<std::string>{c.id, b.id}));
  // An unknown stack is refused instead of giving an empty answer, which would look like a search
  // without matches.
  s.stack = "Nowhere";
  auto refused = claude_search_notes(store(), s);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code_text(), "claude_no_stack");

  s.stack.reset();
  // The range starts exactly at a's time and ends exactly at c's, so a is in and c is out.
  s.dates = ClaudeDateRange{ClaudeDateField::created, *time_stamp_from_text("2026-01-05T00:00:00.000Z"),
                            *time_stamp_from_text("2026-01-15T00:00:00.000Z")};
  EXPECT_EQ(hit_ids(search(s)), (std::vector<std::string>{b.id, a.id}));  // from inclusive, to exclusive

  s.dates.reset();
  s.kind = Kind::todo;
  EXPECT_TRUE(search(s).hits.empty());
  // Uses the kind the store gave the note, so the test does not depend on which default that is.
  s.kind = a.kind;
  EXPECT_EQ(search(s).hits.size(), 3u);
}

TEST_F(ClaudeReading, TagTermsAndTagFilters) {
  const Note recipes = note("<p>soup</p>");
  tag(recipes, {"recipes"});
  const Note records = note("<p>vinyl</p>");
  tag(records, {"records"});
  // Has "rec" as a word but carries no tag; its absence from the "#rec" hits shows that the term
  // was taken as a tag.
  const Note plain = note("<p>rec room</p>");
  Note hidden = note("<p>hidden</p>");
  tag(hidden, {"secretive"});
  trash(hidden);

  auto prefix = hit_ids(search("#rec"));
  std::ranges::sort(prefix);
  std::vector<std::string> both{recipes.id, records.id};
  std::ranges::sort(both);
  EXPECT_EQ(prefix, both);
  EXPECT_EQ(search("#rec").hits[0].tags.size(), 1u);

  // A tag named exactly so wins over the prefix matches.
  const Note exact = note("<p>exact</p>");
  // "rec" is also a prefix of "recipes" and "records", but with an exact match the term no longer
  // widens to them.
  tag(exact, {"rec"});
  EXPECT_EQ(hit_ids(search("#rec")), std::vector<std::string>{exact.id});

  // A #term no visible tag starts with is a word; a tag only trashed notes carry is not visible.
  EXPECT_EQ(hit_ids(search("#room")), std::vector<std::string>{plain.id});
  // The word is not in the note's text either, so falling back to a word search finds nothing.
  EXPECT_TRUE(search("#secretive").hits.empty());

  NoteSearch s;
  // "recipes" alone would find a note, but the list as a whole finds none. Only "nosuch" is
  // reported as unknown, without its "#" and spaces; the empty name and the one with a tab are not
  // reported.
  s.tags = {" #nosuch ", "", "bad\ttab", "recipes"};
  auto unknown = search(s);
  EXPECT_TRUE(unknown.hits.empty());
  EXPECT_EQ(unknown.preparing, 0u);
  EXPECT_EQ(unknown.unknown_tags, std::vector<std::string>{"nosuch"});
  // A tag filter ignores the leading "#" and case.
  s.tags = {"#Recipes"};
  EXPECT_EQ(hit_ids(search(s)), std::vector<std::string>{recipes.id});

  // Punctuation alone holds no word to look for and finds nothing, unlike empty text, which lists
  // notes.
  EXPECT_TRUE(search("!!! ...").hits.empty());
}

// The colour words of Claude's query go through the search's own walk: at most
// sixteen checks, so a seventeenth colour word stays a word even when a
// visible tag begins with it. (Eight of the checks find a tag, so the words
// stay within the sixteen pieces a search looks for.)
TEST_F(ClaudeReading, ColourWordsAreCheckedAtMostSixteenTimes) {
  // Both notes carry the tag "aaa" and the word "111", so only the handling of "#abc" decides
  // which is found: as a word it fits this note, as a tag prefix it fits the other through "abcd".
  const Note words = note("<p>111 abc</p>");
  tag(words, {"aaa"});
  const Note tagged = note("<p>111 other</p>");
  tag(tagged, {"aaa", "abcd"});
  std::string query;
  // Eight rounds of two terms use up the sixteen checks: "#aaa" finds a tag each time, "#111"
  // never does. The "#abc" added after them is the seventeenth.
  for (int i = 0; i < 8; ++i) query += "#aaa #111 ";
  EXPECT_EQ(hit_ids(search(query + "#abc")), std::vector<std::string>{words.id});
  // Here "#abc" is only the second check, so it is still looked up and becomes a tag prefix.
  EXPECT_EQ(hit_ids(search("#111 #abc")), std::vector<std::string>{tagged.id});
}

// Only tags on notes Claude may read count: not in the Trash, not sealed, in a
// stack shared with Claude that is not archived.
TEST_F(ClaudeReading, ClaudeSplitCountsOnlyTagsClaudeMayRead) {
  add_named_stack(notes_test::kStackB, "Private", false);
  // The tag names differ within their first three letters, so each query below can match only one
  // of them, and its result depends on that note's visibility alone.
  tag(note("<p>x</p>", notes_test::kStackB), {"abc-private"});
  const Note to_seal = note("<p>x</p>");
  tag(to_seal, {"abd-sealed"});
  sealed(to_seal);
  const std::string shared_stack = "01HZZZZZZZZZZZZZZZZZZZZZC3";
  add_named_stack(shared_stack, "Shared", true);
  tag(note("<p>x</p>", shared_stack), {"ace-shared"});

  // Parses and splits a query inside one store read, so the tag lookup uses the connection that
  // read hands out. The result holds the terms taken as tags and the text left over for the word
  // search.
  auto split_of = [&](const std::string& query) {
    auto r = store_read(store(), [&](Connection& c) {
      return search_split_tag_terms_claude(search_parse_query(query),
                                           [&](std::string_view prefix) { return claude_tag_prefix_exists(c, prefix); });
    });
    EXPECT_TRUE(r) << r.error().display();
    return r ? *r : SearchSplit{};
  };
  EXPECT_EQ(split_of("#abc"), (SearchSplit{{}, "#abc"}));
  EXPECT_EQ(split_of("#abd"), (SearchSplit{{}, "#abd"}));
  EXPECT_EQ(split_of("#ace"), (SearchSplit{{"ace"}, ""}));
  exec("UPDATE stacks SET archived_at = '2026-02-01T00:00:00.000Z' WHERE id = ?1", {shared_stack});
  // The same query gave the tag "ace" a moment ago; archiving the stack alone turns it back into
  // text.
  EXPECT_EQ(split_of("#ace"), (SearchSplit{{}, "#ace"}));
}

TEST_F(ClaudeReading, PendingNotesAreCountedReadableButNotFoundByWords) {
  const Note ready = note("<p>badger ready</p>");
  const Note stale = note("<p>badger stale</p>");
  // Both notes contain "badger", so only the outdated mask version keeps this one out of the word
  // search. It is counted as preparing instead.
  make_stale(stale);
  auto r = search("badger");
  EXPECT_EQ(hit_ids(r), std::vector<std::string>{ready.id});
  EXPECT_EQ(r.preparing, 1u);
  // Reading by id does not wait for the stored text to be renewed.
  auto got = get({stale.id});
  ASSERT_EQ(got.notes.size(), 1u);
  EXPECT_EQ(got.notes[0].text, "badger stale");
  EXPECT_EQ(count("SELECT claude_mask FROM bodies WHERE note_id = ?1", {stale.id}), 6);  // nothing stored
}

// Claude learns that a secret is there, and its kind, but no word of it: not
// by search, not in a hit's first line or excerpt, not through get_notes,
// whether its text is stored or made on the fly.
TEST_F(ClaudeReading, ASecretNoteGivesClaudeNothingOfItsText) {
  NewNote n;
  n.html = "<p>MARKKINDSECRET correct horse</p>";
  n.kind = Kind::secret;
  const Note secret = create(n, kHome);
  // The same secret twice: one is read from its stored text, this one has its text made during the
  // read, so both paths must mask.
  const Note stale_secret = create(n, kHome);
  make_stale(stale_secret);
  // Shares words with the secret, so the searches below must return exactly this note; an empty
  // answer would not pass.
  const Note plain = note("<p>correct horse staple</p>");
  const std::string mask = "\u2022\u2022\u2022\u2022";

  const struct {
    std::string words;
    std::vector<std::string> hits;
  } searches[] = {{"correct horse", {plain.id}}, {"horse", {plain.id}}, {"MARKKINDSECRET", {}}};
  for (const auto& c : searches) EXPECT_EQ(hit_ids(search(c.words)), c.hits) << c.words;
  // Without words, filtering by kind may show that a secret exists. The stale one is still only
  // counted, not listed.
  NoteSearch secrets;
  secrets.kind = Kind::secret;
  const auto listed = search(secrets);
  EXPECT_EQ(listed.preparing, 1u);
  ASSERT_EQ(hit_ids(listed), std::vector<std::string>{secret.id});
  EXPECT_EQ(listed.hits[0].kind, Kind::secret);
  EXPECT_EQ(listed.hits[0].first_line, mask);
  EXPECT_EQ(listed.hits[0].excerpt, mask);

  const auto got = get({secret.id, stale_secret.id, plain.id});
  ASSERT_EQ(got.notes.size(), 3u);
  for (const auto& read : {got.notes[0], got.notes[1]}) {
    EXPECT_EQ(read.kind, Kind::secret);
    EXPECT_EQ(read.text, mask);
  }
  EXPECT_EQ(got.notes[2].text, "correct horse staple");
}

// Three notes of 30000 characters meet a budget of 60000: the first two use it up exactly and stay
// whole, the third is listed with empty text and marked as cut. Were the repeated id read twice,
// nothing would be left for b.
TEST_F(ClaudeReading, GetNotesDropsRepeatsAndKeepsToTheBudget) {
  const std::string long_text(30000, 'x');
  const Note a = note("<p>" + long_text + "</p>");
  const Note b = note("<p>" + long_text + "</p>");
  const Note c = note("<p>" + long_text + "</p>");
  auto got = get({a.id, a.id, b.id, c.id, "missing-id"});
  ASSERT_EQ(got.notes.size(), 3u);
  EXPECT_EQ(got.notes[0].text.size(), 30000u);
  EXPECT_FALSE(got.notes[0].cut);
  EXPECT_EQ(got.notes[1].text.size(), 30000u);
  EXPECT_FALSE(got.notes[1].cut);
  EXPECT_EQ(got.notes[2].text, "");
  EXPECT_TRUE(got.notes[2].cut);
  EXPECT_EQ(got.missing, std::vector<std::string>{"missing-id"});

  // The same id 21 times is refused, so the limit applies to the ids as given, before repeats are
  // dropped.
  std::vector<std::string> many(21, a.id);
  auto refused = claude_get_notes(store(), many);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code_text(), "claude_too_many_notes");
  EXPECT_EQ(refused.error().user_message(), "Claude can read at most 20 notes at a time.");
}

TEST_F(ClaudeReading, BudgetCountsCharactersNotBytes) {
  std::string wide;
  // Each "é" takes two bytes, so 59999 of them are 119998 bytes. Counted in bytes this note would
  // be cut; counted in characters it leaves room for one more.
  for (int i = 0; i < 59999; ++i) wide += "\u00e9";
  const Note a = note("<p>" + wide + "</p>");
  const Note b = note("<p>\u00e9\u00e9</p>");
  auto got = get({a.id, b.id});
  ASSERT_EQ(got.notes.size(), 2u);
  EXPECT_FALSE(got.notes[0].cut);
  // The one remaining character is kept whole, and no ellipsis is added; only the flag tells that
  // text is missing.
  EXPECT_EQ(got.notes[1].text, "\u00e9");
  EXPECT_TRUE(got.notes[1].cut);
}

// Tests both sides of each limit: 120 characters and 12 words stay as they are, one more brings
// the ellipsis. Blank lines are skipped, and a line's "\r" is dropped.
TEST(ClaudeSummary, FirstLineAndFirstWords) {
  const std::string long_line(121, 'a');
  const struct {
    std::string text, line;
  } lines[] = {
      {"", ""},
      {"\n  \r\n\tHello there  \r\nnext", "Hello there"},
      {long_line, std::string(120, 'a') + "\u2026"},
      {std::string(120, 'b'), std::string(120, 'b')},
  };
  for (const auto& c : lines) EXPECT_EQ(claude_first_line(c.text), c.line) << c.text;
  EXPECT_EQ(claude_first_words("  one\ttwo\n three "), "one two three");
  EXPECT_EQ(claude_first_words("1 2 3 4 5 6 7 8 9 10 11 12"), "1 2 3 4 5 6 7 8 9 10 11 12");
  EXPECT_EQ(claude_first_words("1 2 3 4 5 6 7 8 9 10 11 12 13"), "1 2 3 4 5 6 7 8 9 10 11 12\u2026");
}

}  // namespace
}  // namespace quillory
