/*
 * Runs the suggestion tools against a test store, from Claude's request through the user's answer
 * to the rows left behind. Requests go through the public functions, and results are checked
 * twice: by the answer or error code, and by SQL on the tables, since a refusal must also leave
 * the right data. States that the functions would not produce, such as damaged payloads or a note
 * turned secret under a pending edit, are written straight into the database.
 */
#include "core/claude/suggestions/claude_suggestions_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/claude/claude_text.h"
#include "core/claude/suggestions/claude_suggest.h"
#include "core/notes/note_accessors.h"
#include "core/claude/tools/claude_test_fixture.h"

namespace quillory {
namespace {

using claude_test::ClaudeTest;

// Shared helpers. Those that list suggestions also delete stale rows, because
// claude_suggestions_list does; use rows_of where that would disturb the test.
class ClaudeSuggestions : public ClaudeTest {
 protected:
  ClaudeSuggestionList list(const Note& n) {
    auto r = claude_suggestions_list(store(), n.id);
    EXPECT_TRUE(r) << r.error().display();
    // A failed listing is recorded and an empty list returned, so the test goes on without reading
    // an error as a value.
    return r ? *r : ClaudeSuggestionList{};
  }
  // Gives the first suggestion's id, or an empty string when there is none. An edit is listed
  // before tags, so with both present this is the edit's.
  std::string only_id(const Note& n) {
    auto l = list(n);
    return l.suggestions.empty() ? std::string() : l.suggestions.front().id;
  }
  // The ASSERT leaves only this helper. The calling test keeps running after a failure here.
  void suggest(const Note& n, const std::string& old, const std::string& replacement) {
    auto r = claude_suggest_edit(store(), n.id, old, replacement, std::nullopt);
    ASSERT_TRUE(r) << r.error().display();
  }
  std::string html_of(const Note& n) { return text("SELECT html FROM bodies WHERE note_id = ?1", {n.id}); }
  // Reads the table directly, so stale rows are counted and stay in place.
  std::int64_t rows_of(const Note& n) {
    return count("SELECT count(*) FROM claude_suggestions WHERE note_id = ?1", {n.id});
  }
  // Skips the checks of the suggest functions, which is how a row with a bad payload gets in. OR
  // REPLACE lets a test use the same id again.
  void put_row(const Note& n, const std::string& id, const std::string& kind, const std::string& payload) {
    exec("INSERT OR REPLACE INTO claude_suggestions (id, note_id, kind, payload, created_at) VALUES (?1, ?2, ?3, "
         "?4, '2026-01-01T00:00:00.000Z')",
         {id, n.id, kind, payload});
  }
};

// Reduces any result to one string, "ok" or the error's code, so that calls with different value
// types can share a table of cases.
template <class T>
std::string code_of(const T& r) {
  return r ? "ok" : std::string(r.error().code_text());
}

TEST_F(ClaudeSuggestions, SuggestAcceptUndoRoundTrip) {
  const Note n = note("<p>The quick brown fox</p>");
  suggest(n, "brown", "red");
  const auto listed = list(n);
  ASSERT_EQ(listed.suggestions.size(), 1u);
  const auto& edit = std::get<SuggestedEdit>(listed.suggestions[0].suggestion);
  EXPECT_EQ(edit.old, "brown");
  EXPECT_EQ(edit.new_, "red");
  // The context keeps its spaces, so before, old and after join up to the note's exact text.
  EXPECT_EQ(edit.before, "The quick ");
  EXPECT_EQ(edit.after, " fox");
  const std::string id = listed.suggestions[0].id;

  auto accepted = claude_suggestion_accept(store(), id);
  ASSERT_TRUE(accepted) << accepted.error().display();
  EXPECT_EQ(body_claude_text(html_of(n)).text, "The quick red fox");
  EXPECT_EQ(accepted->undo.html, "<p>The quick brown fox</p>");
  // The stamp is the one from after the accept, while the HTML above is from before it. The undo
  // needs both.
  EXPECT_EQ(accepted->undo.stamp, accepted->note.body_stamp);
  EXPECT_EQ(rows_of(n), 0);

  auto undone = claude_suggestion_undo(store(), accepted->undo);
  ASSERT_TRUE(undone) << undone.error().display();
  EXPECT_EQ(html_of(n), "<p>The quick brown fox</p>");
  EXPECT_EQ(only_id(n), id);  // back under its old id

  // Undo once the body changed again refuses and changes nothing.
  auto again = claude_suggestion_accept(store(), id);
  ASSERT_TRUE(again);
  NotePatch patch;
  patch.html = "<p>Someone else wrote this</p>";
  // Writing the body gives it a new stamp, which no longer equals the one held in the undo.
  ASSERT_TRUE(note_update_accessor(store(), n.id, patch));
  auto late = claude_suggestion_undo(store(), again->undo);
  EXPECT_EQ(code_of(late), "claude_undo_changed");
  EXPECT_EQ(late.error().user_message(), "That note has changed since, so Claude's edit stays.");
  EXPECT_EQ(html_of(n), "<p>Someone else wrote this</p>");
  // The stamp is checked before the suggestion is put back, so the refused undo leaves no row.
  EXPECT_EQ(rows_of(n), 0);
}

TEST_F(ClaudeSuggestions, UndoKeepsANewerSuggestionOfClaudes) {
  const Note n = note("<p>alpha beta gamma</p>");
  suggest(n, "beta", "BETA");
  auto accepted = claude_suggestion_accept(store(), only_id(n));
  ASSERT_TRUE(accepted);
  // Made on "alpha BETA gamma", so its stored context contains BETA.
  suggest(n, "gamma", "GAMMA");
  const std::string newer = only_id(n);
  ASSERT_TRUE(claude_suggestion_undo(store(), accepted->undo));
  EXPECT_EQ(html_of(n), "<p>alpha beta gamma</p>");
  // Counted in the table, not listed: the undo has put "beta" back, and a listing would test the
  // newer edit's anchor against that text. The single row shows that the old edit did not return
  // beside it.
  EXPECT_EQ(count("SELECT count(*) FROM claude_suggestions WHERE id = ?1", {newer}), 1);
  EXPECT_EQ(rows_of(n), 1);
}

TEST_F(ClaudeSuggestions, ANewerSuggestionReplacesTheOlderAndItsId) {
  const Note n = note("<p>one two three</p>");
  suggest(n, "one", "1");
  const std::string first = only_id(n);
  suggest(n, "two", "2");
  const std::string second = only_id(n);
  // A replacement gets a new id, so an answer meant for the first text can't apply the second.
  EXPECT_NE(first, second);
  EXPECT_EQ(rows_of(n), 1);
  EXPECT_EQ(code_of(claude_suggestion_accept(store(), first)), "suggestion_changed");
  EXPECT_EQ(code_of(claude_suggestion_discard(store(), first)), "suggestion_changed");
  EXPECT_EQ(code_of(claude_suggestion_dismiss(store(), second)), "suggestion_changed");  // an edit, not tags
  EXPECT_TRUE(claude_suggestion_discard(store(), second));
  EXPECT_EQ(rows_of(n), 0);
}

TEST_F(ClaudeSuggestions, ListingDropsStaleRowsAndSaysSo) {
  const Note n = note("<p>keep this text</p>");
  suggest(n, "this", "that");
  ASSERT_TRUE(claude_suggest_tags(store(), n.id, std::vector<std::string>{"todo"}));
  NotePatch patch;
  patch.html = "<p>keep other text</p>";
  // Takes "this" out of the note, so the edit has lost its anchor. Tags have no anchor and stay
  // listed.
  ASSERT_TRUE(note_update_accessor(store(), n.id, patch));
  auto l = list(n);
  EXPECT_TRUE(l.removed);
  ASSERT_EQ(l.suggestions.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<SuggestedTags>(l.suggestions[0].suggestion));
  // The first listing deleted the stale row, so the second has nothing to remove.
  EXPECT_FALSE(list(n).removed);

  // Payloads damaged by hand are stale, never used.
  const std::string big = R"({"old":"a","new":")" + std::string(262145, 'x') + R"(","before":"","after":""})";
  // One name more than a readable payload may hold, just as claude_suggest_tags refuses nine.
  const std::string nine = R"({"names":["a","b","c","d","e","f","g","h","i"]})";
  // Each payload is damaged in one way: new text too long, not JSON, 41 characters of context, a
  // missing field, too many names, a padded name, no names. The word "other" does stand in the
  // note, so a missing old text is not what gets these edits refused.
  const struct {
    std::string kind, payload;
  } damaged[] = {
      {"edit", big},
      {"edit", "{not json"},
      {"edit", R"({"old":"other","new":"x","before":")" + std::string(41, 'k') + R"(","after":""})"},
      {"edit", R"({"old":"other","new":"x","before":""})"},
      {"tags", nine},
      {"tags", R"({"names":[" padded"]})"},
      {"tags", R"({"names":[]})"},
  };
  for (const auto& d : damaged) {
    put_row(n, "S1", d.kind, d.payload);
    auto accepted = d.kind == "edit" ? code_of(claude_suggestion_accept(store(), "S1"))
                                     : code_of(claude_suggestion_add_all(store(), "S1"));
    // An edit that merely did not fit would answer claude_edit_changed. This code shows that the
    // payload was turned down before the note was looked at.
    EXPECT_EQ(accepted, "suggestion_changed") << d.payload.substr(0, 60);
    // Failing to load a suggestion does not delete it, so the row is still there for the listing
    // to remove.
    auto l2 = list(n);
    EXPECT_TRUE(l2.removed) << d.payload.substr(0, 60);
    EXPECT_EQ(count("SELECT count(*) FROM claude_suggestions WHERE id = 'S1'"), 0);
  }
  // The limits themselves are fine: 40 four-byte characters of context.
  std::string forty;
  // Forty characters but 160 bytes in UTF-8, so the limit has to count characters.
  for (int i = 0; i < 40; ++i) forty += "\U0001F600";
  put_row(n, "S2", "edit", R"({"old":"other","new":"","before":")" + forty + R"(","after":""})");
  EXPECT_TRUE(claude_edit_payload_read(R"({"old":"other","new":"","before":")" + forty + R"(","after":""})"));
}

TEST_F(ClaudeSuggestions, SecretSealedAndGoneNotes) {
  const Note n = note("<p>plain words</p>");
  suggest(n, "words", "terms");
  ASSERT_TRUE(claude_suggest_tags(store(), n.id, std::vector<std::string>{"todo"}));
  // Set by SQL to leave the suggestions in place, as if the note changed kind while they were
  // pending.
  exec("UPDATE notes SET kind = 'secret' WHERE id = ?1", {n.id});
  auto l = list(n);
  EXPECT_TRUE(l.removed);
  ASSERT_EQ(l.suggestions.size(), 1u);  // the tags stay

  exec("UPDATE notes SET kind = 'note' WHERE id = ?1", {n.id});
  // Needed again because the listing above deleted the first edit.
  suggest(n, "words", "terms");
  const std::string id = std::get<SuggestedEdit>(list(n).suggestions[0].suggestion).old == "words"
                             ? list(n).suggestions[0].id
                             : std::string();
  exec("UPDATE notes SET kind = 'secret' WHERE id = ?1", {n.id});
  // The row still loads, but a secret note yields no HTML, so the accept refuses and deletes the
  // suggestion.
  auto refused = claude_suggestion_accept(store(), id);
  EXPECT_EQ(code_of(refused), "claude_edit_changed");
  EXPECT_EQ(refused.error().user_message(), "That note has changed since Claude read it.");
  EXPECT_EQ(count("SELECT count(*) FROM claude_suggestions WHERE id = ?1", {id}), 0);

  const Note m = note("<p>other words</p>");
  suggest(m, "words", "terms");
  const std::string mid = only_id(m);
  // Sealing removes the note's suggestions itself. The accept below therefore finds no row and
  // answers suggestion_changed, not claude_edit_changed.
  sealed(m);
  EXPECT_EQ(rows_of(m), 0);
  EXPECT_EQ(code_of(claude_suggestion_accept(store(), mid)), "suggestion_changed");

  const Note gone = note("<p>to purge</p>");
  suggest(gone, "purge", "keep");
  // A plain SQL delete, so it is the database that takes the suggestion along with its note.
  exec("DELETE FROM notes WHERE id = ?1", {gone.id});
  EXPECT_EQ(rows_of(gone), 0);
}

TEST_F(ClaudeSuggestions, AcceptThatCannotSpliceKeepsTheSuggestion) {
  const Note n = note("<ul><li><input type=\"checkbox\"><p>milk</p></li></ul>");
  const std::string before = html_of(n);
  // Leading white space right after a checkbox is not rendered, so the body
  // can't be made to read as asked.
  put_row(n, "S1", "edit", R"({"old":"milk","new":" milk","before":"[ ] ","after":""})");
  auto r = claude_suggestion_accept(store(), "S1");
  EXPECT_EQ(code_of(r), "claude_edit_failed");
  // claude_edit_failed is not a changed note, so the suggestion stays and the body is untouched.
  EXPECT_EQ(count("SELECT count(*) FROM claude_suggestions WHERE id = 'S1'"), 1);
  EXPECT_EQ(html_of(n), before);
}

TEST_F(ClaudeSuggestions, SuggestEditRefusals) {
  const Note n = note("<p>hello there</p>");
  const Note secret = note("<p>pin 1234</p>");
  exec("UPDATE notes SET kind = 'secret' WHERE id = ?1", {secret.id});
  const std::string max(10000, 'a');
  std::string over_crlf;
  for (int i = 0; i < 5001; ++i) over_crlf += "\r\n";  // 10,002 characters before normalising
  // Exactly 10,000 characters pass the length check and fail only because the note lacks them; one
  // more is too long. The secret note does contain "pin" but answers as if it did not.
  const struct {
    std::string id, old, replacement, code;
  } cases[] = {
      {n.id, max, "x", "claude_not_in_note"},
      {n.id, max + "a", "x", "claude_edit_too_long"},
      {n.id, "hello", over_crlf, "claude_edit_too_long"},
      {"nope", "hello", "x", "claude_no_note"},
      {secret.id, "pin", "x", "claude_not_in_note"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(code_of(claude_suggest_edit(store(), c.id, c.old, c.replacement, std::nullopt)), c.code);
  }
  EXPECT_EQ(rows_of(n), 0);
  // A trashed note is not visible to Claude, so it answers like an id that does not exist.
  trash(n);
  EXPECT_EQ(code_of(claude_suggest_edit(store(), n.id, "hello", "x", std::nullopt)), "claude_no_note");
}

TEST_F(ClaudeSuggestions, SuggestTagsAndAddThem) {
  const Note n = note("<p>groceries</p>");
  tag(n, {"Home"});
  const struct {
    std::vector<std::string> names;
    std::string code;
  } refusals[] = {
      {{}, "claude_tag_names"},
      {{"a", "b", "c", "d", "e", "f", "g", "h", "i"}, "claude_tag_names"},
      {{std::string(65, 'x')}, "claude_tag_names"},
      {{"has\ttab"}, "claude_tag_names"},
      {{"#"}, "claude_tag_names"},
  };
  // In order: no names, nine names, 65 characters, a tab inside, and nothing left once the # is
  // gone.
  for (const auto& c : refusals) EXPECT_EQ(code_of(claude_suggest_tags(store(), n.id, c.names)), c.code);
  EXPECT_EQ(code_of(claude_suggest_tags(store(), "nope", std::vector<std::string>{"x"})), "claude_no_note");

  // "food" repeats "Food" and "HOME" matches the tag "Home" already on the note, so three of the
  // five names are left.
  auto stored = claude_suggest_tags(store(), n.id, std::vector<std::string>{" #  Food ", "food", "HOME", "Shop", "urgent"});
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, (std::vector<std::string>{"Food", "Shop", "urgent"}));
  const std::string id = only_id(n);

  auto one = claude_suggestion_add_tag(store(), id, "  shop ");
  ASSERT_TRUE(one) << one.error().display();
  std::vector<std::string> names;
  for (const auto& t : one->tags) names.push_back(t.name);
  // The tag is added as stored, "Shop", not as typed, and the note keeps the tag it had.
  EXPECT_EQ(names, (std::vector<std::string>{"Home", "Shop"}));
  EXPECT_EQ(only_id(n), id);  // the row stays with the rest
  // The name left the payload when it was added, so asking for it again finds nothing, although
  // the row still exists.
  EXPECT_EQ(code_of(claude_suggestion_add_tag(store(), id, "Shop")), "suggestion_changed");
  EXPECT_EQ(code_of(claude_suggestion_discard(store(), id)), "suggestion_changed");  // tags, not an edit

  auto all = claude_suggestion_add_all(store(), id);
  ASSERT_TRUE(all);
  // Home and Shop from before, plus Food and urgent, which were still in the suggestion.
  EXPECT_EQ(all->tags.size(), 4u);
  EXPECT_EQ(rows_of(n), 0);

  // Only names the note has: nothing stored, an older suggestion goes.
  ASSERT_TRUE(claude_suggest_tags(store(), n.id, std::vector<std::string>{"brandnew"}));
  auto none = claude_suggest_tags(store(), n.id, std::vector<std::string>{"food", "#HOME"});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(rows_of(n), 0);

  ASSERT_TRUE(claude_suggest_tags(store(), n.id, std::vector<std::string>{"last"}));
  const std::string last = only_id(n);
  ASSERT_TRUE(claude_suggestion_add_tag(store(), last, "LAST"));
  EXPECT_EQ(rows_of(n), 0);  // the last name takes the row with it
  ASSERT_TRUE(claude_suggest_tags(store(), n.id, std::vector<std::string>{"dismissed"}));
  EXPECT_TRUE(claude_suggestion_dismiss(store(), only_id(n)));
  EXPECT_EQ(rows_of(n), 0);
}

TEST_F(ClaudeSuggestions, PoppedNotes) {
  // Two stacks whose names differ only in case, so "  Ideas " matches both and the test can see
  // which one is chosen.
  add_named_stack("01HZZZZZZZZZZZZZZZZZZZZZC3", "ideas", true, 1);
  add_named_stack("01HZZZZZZZZZZZZZZZZZZZZZD4", "IDEAS", true, 2);
  const Note carrier = note("<p>carried</p>");
  tag(carrier, {"visible"});
  Note hidden = note("<p>hidden</p>");
  tag(hidden, {"onlyhidden"});
  // Leaves "onlyhidden" as an existing tag that is carried only by a note Claude can't see.
  trash(hidden);

  auto popped = claude_pop_note(store(), "  Ideas ", "  first <b>&amp;\r\n\r\nlast #visible #onlyhidden #brandnew  ");
  ASSERT_TRUE(popped) << popped.error().display();
  EXPECT_EQ(popped->stack, "ideas");
  // "onlyhidden" must be missing here, or the answer would tell Claude that such a tag exists.
  EXPECT_EQ(popped->tags, std::vector<std::string>{"visible"});
  EXPECT_FALSE(popped->scrub_failed);
  EXPECT_EQ(text("SELECT stack_id FROM notes WHERE id = ?1", {popped->id}), "01HZZZZZZZZZZZZZZZZZZZZZC3");
  EXPECT_EQ(text("SELECT origin FROM notes WHERE id = ?1", {popped->id}), "claude");
  // The typed "&amp;" is escaped again to "&amp;amp;" so that it shows as typed, and the two CRLFs
  // leave one empty paragraph between the lines. Hashtags stay in the text whether or not they
  // became tags.
  EXPECT_EQ(text("SELECT html FROM bodies WHERE note_id = ?1", {popped->id}),
            "<p>first &lt;b&gt;&amp;amp;</p><p></p><p>last #visible #onlyhidden #brandnew</p>");
  EXPECT_EQ(count("SELECT count(*) FROM tags WHERE name IN ('brandnew')"), 0);

  // White space alone is trimmed to nothing and refused before any stack is looked up.
  EXPECT_EQ(code_of(claude_pop_note(store(), "Home", " \n\t ")), "claude_empty_note");
  EXPECT_EQ(code_of(claude_pop_note(store(), "Nowhere", "text")), "claude_no_stack");
}

}  // namespace
}  // namespace quillory
