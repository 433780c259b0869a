/*
 * Runs whole searches against a test store and checks which notes come back, in what order and
 * with what snippet. The fixture's helpers insert notes, tags and sealed entries as rows, and the
 * tests then query through store_search. The last test calls the tag split directly, because its
 * limit shows in the split itself rather than in the hits.
 */
#include "core/search/search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/search/search_tags.h"
#include "core/store/stream/stream_test_fixture.h"

namespace quillory {
namespace {

using stream_test::kStackA;
using stream_test::kStackB;
using stream_test::NoteRowSpec;

class SearchTest : public stream_test::StreamTest {
 protected:
  // A live note in stack A with this plain text, created at minute `minute`.
  void note(const std::string& id, const std::string& plain, int minute = 0, NoteRowSpec spec = {},
            const std::string& stack = kStackA) {
    char at[48];
    // The minute becomes hours and minutes, so values of 60 and above still give a valid stamp: 75
    // is written as 01:15.
    std::snprintf(at, sizeof at, "2026-01-01T%02d:%02d:00.000Z", minute / 60, minute % 60);
    spec.created_at = at;
    put_note(id, spec, stack);
    put_body(id, plain);
  }
  void tag(const std::string& note_id, const std::string& name) {
    // The id comes from the lowercased name, so "Work" and "work" give the same tag-work id, and a
    // repeated insert is ignored instead of failing the test.
    exec("INSERT OR IGNORE INTO tags (id, name, created_at) VALUES ('tag-' || lower(?1), ?1, "
         "'2026-01-01T00:00:00.000Z')",
         {name});
    // Finds the tag by name, so the link is made whether the tag is new or was there before. The
    // note row must already exist.
    exec("INSERT INTO note_tags (note_id, tag_id) SELECT ?1, id FROM tags WHERE name = ?2", {note_id, name});
  }
  void seal(const std::string& note_id, const std::string& label) {
    // The nonce and ciphertext are one zero byte each, which no key could open; the tests look at
    // the label and the vaulted flag.
    exec("INSERT INTO vault_entries (note_id, label, nonce, ciphertext, vaulted_at) VALUES (?1, ?2, x'00', x'00', "
         "'2026-01-01T00:00:00.000Z')",
         {note_id, label});
  }

  SearchResult search(const std::string& text, std::uint32_t limit = 0) {
    auto r = store_search(store(), {text, limit});
    // A failed search is recorded here without ending the test, and an empty result is returned so
    // the caller has something to read.
    EXPECT_TRUE(r) << text << ": " << r.error().display();
    return r ? std::move(*r) : SearchResult{};
  }
  // Keeps the order of the hits, so comparing the list with an expected one also checks the
  // ranking.
  std::vector<std::string> ids(const std::string& text) {
    std::vector<std::string> out;
    for (const auto& h : search(text).hits) out.push_back(h.note_id);
    return out;
  }
};

// All three notes share one creation time, so their order cannot come from the date; each holds
// the word in a different place.
TEST_F(SearchTest, RanksLabelThenTagsThenBody) {
  note("body", "invoice from the plumber");
  note("tagged", "from the plumber");
  tag("tagged", "invoice");
  note("sealed", "");
  seal("sealed", "invoice");

  const auto hits = search("invoice").hits;
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].note_id, "sealed");
  EXPECT_TRUE(hits[0].vaulted);
  EXPECT_EQ(hits[0].label, "invoice");
  EXPECT_EQ(hits[0].snippet, "");
  EXPECT_EQ(hits[1].note_id, "tagged");
  EXPECT_EQ(hits[1].snippet, "from the plumber");  // the body's snippet: the match is elsewhere
  EXPECT_EQ(hits[2].note_id, "body");
  EXPECT_EQ(hits[2].snippet, "<mark>invoice</mark> from the plumber");
  EXPECT_FALSE(hits[2].vaulted);
  EXPECT_EQ(hits[2].label, std::nullopt);
  EXPECT_EQ(hits[2].stack_id, kStackA);
  EXPECT_EQ(time_format_stamp(hits[2].created_at), "2026-01-01T00:00:00.000Z");
}

TEST_F(SearchTest, SnippetEscapesNoteTextAroundTheMarks) {
  note("n", R"(Tom & "Jerry" <b>cats</b> 'r' us)");
  const auto hits = search("cats").hits;
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].snippet, "Tom &amp; &quot;Jerry&quot; &lt;b&gt;<mark>cats</mark>&lt;/b&gt; &#39;r&#39; us");
}

TEST_F(SearchTest, FoldsCaseAndDiacriticsAndPrefixesOnlyTheLastWord) {
  note("cafe", "Café au lait");
  note("taxes", "Taxes return");
  EXPECT_EQ(ids("cafe"), std::vector<std::string>{"cafe"});
  EXPECT_EQ(ids("CAFÉ"), std::vector<std::string>{"cafe"});
  // As the last word, "tax" may be the start of "Taxes". In "tax return" below it is not last and
  // must match a whole word, so that query finds nothing.
  EXPECT_EQ(ids("tax"), std::vector<std::string>{"taxes"});
  EXPECT_EQ(ids("taxes ret"), std::vector<std::string>{"taxes"});
  EXPECT_TRUE(ids("tax return").empty());
}

TEST_F(SearchTest, TypedSearchSyntaxIsInert) {
  note("n", "alpha beta gamma");
  // Handed to FTS5 as typed, several of these, such as the lone quote or the bare AND, would be
  // syntax errors. This loop requires success and says nothing about hits.
  for (const char* q : {"\"alpha", "alpha OR zzz", "NEAR(alpha beta)", "-alpha", "body:alpha", "^alpha", "alpha*",
                        "AND", "alpha AND", "( alpha", "'alpha'", "alpha \"\" beta", "#\"\"", "!!!", "--", "#"}) {
    auto r = store_search(store(), {q, 0});
    EXPECT_TRUE(r) << q << ": " << r.error().display();
  }
  // Operators are searched as words: "OR" is not in the note, so nothing matches.
  EXPECT_TRUE(ids("alpha OR beta").empty());
  // FTS5 would read "alpha:" as a column name; here both sides are searched as words, and the note
  // holds both.
  EXPECT_EQ(ids("alpha:beta"), std::vector<std::string>{"n"});  // no column filter
  // Punctuation leaves no word to look for, which gives an empty result rather than an error.
  EXPECT_TRUE(ids("!!! --").empty());
}

TEST_F(SearchTest, TrashIsHiddenArchiveIsNot) {
  add_stack(kStackB, "off");
  exec("UPDATE stacks SET archived_at = '2026-02-01T00:00:00.000Z' WHERE id = ?1", {kStackB});
  note("live", "kiwi");
  note("trashed", "kiwi", 1, {.deleted_at = "2026-02-01T00:00:00.000Z"});
  note("archived", "kiwi", 2, {.archived_at = "2026-02-01T00:00:00.000Z"});
  note("in-archived-stack", "kiwi", 3, {}, kStackB);

  const auto hits = search("kiwi").hits;
  std::vector<std::string> found;
  for (const auto& h : hits) {
    found.push_back(h.note_id);
    // The flag follows the stack, not the note: the note that is itself archived sits in a live
    // stack and must report false.
    EXPECT_EQ(h.stack_archived, h.note_id == "in-archived-stack") << h.note_id;
  }
  // Sorted because this test is about which notes are found, not their order.
  std::ranges::sort(found);
  EXPECT_EQ(found, (std::vector<std::string>{"archived", "in-archived-stack", "live"}));
}

TEST_F(SearchTest, LimitDefaultsAndCaps) {
  for (int i = 0; i < 60; ++i) note("n" + std::to_string(i), "plum", i);
  // With 60 matches, 50 hits show that a limit of 0 means the default and not "no limit".
  EXPECT_EQ(search("plum", 0).hits.size(), 50u);
  EXPECT_EQ(search("plum", 7).hits.size(), 7u);
  EXPECT_EQ(search("#nothing-here", 0).unknown_tags.size(), 1u);
  struct Case {
    std::uint32_t given, used;
  };
  // 199 and 200 sit on either side of the cap, and 500 is brought down to 200.
  for (Case c : {Case{0, 50}, Case{1, 1}, Case{199, 199}, Case{200, 200}, Case{500, 200}}) {
    EXPECT_EQ(search_effective_limit(c.given), c.used) << c.given;
  }
}

TEST_F(SearchTest, FilteredBestMatchesDoNotHideTheNextOnes) {
  // The trashed and untagged notes rank best (the word three times in a short text).
  note("trashed", "plum plum plum", 0, {.deleted_at = "2026-02-01T00:00:00.000Z"});
  note("untagged", "plum plum plum", 1);
  for (int i = 0; i < 3; ++i) {
    note("ok" + std::to_string(i), "a plum among several other longer words here", 2 + i);
    tag("ok" + std::to_string(i), "fruit");
  }
  auto is_ok = [](const SearchHit& h) { return h.note_id.starts_with("ok"); };

  // If the limit were applied before the Trash filter, the trashed note would take one of the two
  // places and a single hit would be left.
  const auto live = search("plum", 2).hits;
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0].note_id, "untagged");
  EXPECT_TRUE(is_ok(live[1]));
  EXPECT_EQ(live[1].snippet, "a <mark>plum</mark> among several other longer words here");

  // The same for tags: cutting to the best two before the tag filter would leave none of the
  // tagged notes.
  const auto tagged = search("#fruit plum", 2).hits;
  ASSERT_EQ(tagged.size(), 2u);
  EXPECT_TRUE(is_ok(tagged[0]) && is_ok(tagged[1]));
  EXPECT_EQ(search("#fruit plum", 10).hits.size(), 3u);
}

TEST_F(SearchTest, TagTermsOnlyListNewestFirstWithPlainSnippets) {
  note("old", "one two three four five six seven eight nine ten eleven twelve thirteen", 1);
  note("new", "a <b> & c", 2);
  note("untagged", "x", 3);
  note("sealed", "", 4);
  tag("old", "Work");
  tag("new", "work");
  tag("sealed", "work");
  seal("sealed", "bank");

  // Creation minutes 4, 2 and 1 give the order sealed, new, old. The note from minute 3 has no tag
  // and drops out, and the capitals in the term make no difference.
  const auto r = search("#WORK");
  ASSERT_EQ(r.hits.size(), 3u);
  EXPECT_EQ(r.hits[0].note_id, "sealed");
  EXPECT_EQ(r.hits[0].snippet, "");
  EXPECT_EQ(r.hits[0].label, "bank");
  EXPECT_EQ(r.hits[1].note_id, "new");
  EXPECT_EQ(r.hits[1].snippet, "a &lt;b&gt; &amp; c");
  EXPECT_EQ(r.hits[2].note_id, "old");
  EXPECT_EQ(r.hits[2].snippet, "one two three four five six seven eight nine ten eleven twelve\u2026");
  EXPECT_TRUE(r.unknown_tags.empty());
}

TEST_F(SearchTest, TagGroupsAreAndedAcrossTermsAndOredWithinOne) {
  note("both", "x", 1);
  note("home-only", "x", 2);
  note("world-and-home", "x", 3);
  tag("both", "work");
  tag("both", "home");
  tag("home-only", "home");
  tag("world-and-home", "world");
  tag("world-and-home", "home");

  // "wo" matches work and world; "home" is one tag.
  EXPECT_EQ(ids("#wo #home"), (std::vector<std::string>{"world-and-home", "both"}));
  EXPECT_EQ(ids("#wo #home x").size(), 2u);

  // Once a tag named exactly "wo" is on a live note, the term means that tag alone.
  note("wo-note", "x", 4);
  // The name differs from the term in case and still counts as exact, so work and world leave the
  // group and their notes no longer match.
  tag("wo-note", "WO");
  tag("wo-note", "home");
  EXPECT_EQ(ids("#wo #home"), std::vector<std::string>{"wo-note"});
}

TEST_F(SearchTest, UnknownTagTermsAreReportedNotFailed) {
  note("n", "receipt");
  tag("n", "work");
  // The note has the work tag and the word receipt, yet one unknown term is enough to empty the
  // hits. Unknown terms keep their typed order, and a quoted one keeps its space but not its
  // quotes.
  const auto r = search("#work #nope #\"no such\" receipt");
  EXPECT_TRUE(r.hits.empty());
  EXPECT_EQ(r.unknown_tags, (std::vector<std::string>{"nope", "no such"}));
}

TEST_F(SearchTest, ColourWordBecomesATagOnlyWhenSuchATagIsInUse) {
  note("tagged", "plain", 1);
  note("colour", "the colour fff is here", 2);
  tag("tagged", "FFF-Budget");
  // "fff" begins "FFF-Budget", so the word turns into a tag term and the note with fff in its body
  // is not found.
  EXPECT_EQ(ids("#fff"), std::vector<std::string>{"tagged"});

  // The tag row stays, but its one note is now in the Trash, so the prefix check says no and
  // "#fff" is searched as a word.
  exec("UPDATE notes SET deleted_at = '2026-02-01T00:00:00.000Z' WHERE id = 'tagged'");
  EXPECT_EQ(ids("#fff"), std::vector<std::string>{"colour"});
}

TEST_F(SearchTest, SplitChecksAtMostSixteenColourWords) {
  note("n", "x");
  tag("n", "abc");
  std::string query;
  // None of these names a tag, so the tag count stays at 0 and it is the count of checks that runs
  // out.
  for (int i = 0; i < 16; ++i) query += "#123 ";
  query += "#abc";
  auto split = store_read(store(), [&](Connection& c) { return search_split_tag_terms(c, search_parse_query(query)); });
  ASSERT_TRUE(split) << split.error().display();
  EXPECT_TRUE(split->tags.empty());  // the 17th colour word was never checked
  // Seventeen words of four characters, "#" included, and sixteen spaces make 84, so each colour
  // word went back into the text whole.
  EXPECT_EQ(split->word_text.size(), 17u * 5 - 1);
}

}  // namespace
}  // namespace quillory
