// Sealed and secret text never reaches Claude: every Claude operation is run
// against notes sealed in the Vault, notes of kind secret, notes holding
// secret-like text, a table with a password column and a tag that only hidden
// notes carry, and no hidden text may appear in any answer, refusal or stored
// suggestion; only "••••" or a Vault label stands in for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/claude/claude_text.h"
#include "core/claude/prompts/claude_prompts.h"
#include "core/claude/selection/claude_selection.h"
#include "core/claude/suggestions/claude_suggest.h"
#include "core/claude/suggestions/claude_suggestions_store.h"
#include "core/claude/tools/claude_reading.h"
#include "core/claude/tools/claude_test_fixture.h"
#include "core/settings/general_settings.h"

namespace quillory {
namespace {

using claude_test::ClaudeTest;

const std::vector<std::string> kHidden = {"zebracrypt", "vaultonly", "mysecondlinesecret", "Tr0ub4dorXyzzy",
                                          "correcthorsebattery", "hiddentag", "9931", "promptpassw0rdQ"};

class ClaudeSecrets : public ClaudeTest {
 protected:
  void SetUp() override {
    ClaudeTest::SetUp();
    GeneralSettingsPatch patch;
    patch.claude_connection = true;
    ASSERT_TRUE(general_settings_set(store(), patch));

    Note to_seal = note("<p>vaultonly zebracrypt</p>");
    tag(to_seal, {"hiddentag"});
    sealed_note = sealed(to_seal);

    NewNote secret;
    secret.html = "<p>Gmail pin 9931</p><p>mysecondlinesecret</p>";
    secret.kind = Kind::secret;
    secret_note = create(secret);
    ASSERT_EQ(secret_note.kind, Kind::secret);

    secret_like = note("<p>deploy password=Tr0ub4dorXyzzy now</p>");
    table = note("<table><tr><td>Site</td><td>Password</td></tr><tr><td>bank</td><td>correcthorsebattery</td></tr>"
                 "</table>");
    Note trashed = note("<p>trashed</p>");
    tag(trashed, {"hiddentag"});
    trash(trashed);

    NewNote p;
    p.html = "<p>Login helper</p><p>use token=promptpassw0rdQ for {{site}}</p>";
    p.kind = Kind::prompt;
    create(p);
  }

  void saw(std::string_view text) { (seen += text) += '\n'; }
  template <class T>
  void saw_error(const Result<T>& r) {
    if (!r) {
      saw(r.error().code_text());
      saw(r.error().user_message());
      saw(r.error().display());
    }
  }

  std::vector<std::string> ids() { return {sealed_note.id, secret_note.id, secret_like.id, table.id}; }

  Note sealed_note, secret_note, secret_like, table;
  std::string seen;
};

TEST_F(ClaudeSecrets, NoHiddenTextReachesAnyAnswerRefusalOrStoredSuggestion) {
  // Searches with the hidden words and the hidden tag.
  for (const auto& word : kHidden) {
    for (const std::string& text : {word, "#" + word}) {
      NoteSearch s;
      s.text = text;
      s.archived = true;
      auto r = claude_search_notes(store(), s);
      saw_error(r);
      ASSERT_TRUE(r);
      for (const auto& h : r->hits) {
        saw(h.first_line);
        saw(h.excerpt);
        for (const auto& t : h.tags) saw(t);
      }
      for (const auto& u : r->unknown_tags) saw(u == word ? "" : u);  // Claude's own term echoed back
    }
  }
  NoteSearch all;
  all.archived = true;
  all.limit = 200;
  auto listing = claude_search_notes(store(), all);
  ASSERT_TRUE(listing);
  for (const auto& h : listing->hits) {
    saw(h.first_line);
    saw(h.excerpt);
  }
  auto stacks = claude_list_stacks(store());
  ASSERT_TRUE(stacks);
  for (const auto& s : stacks->stacks) saw(s.name);

  // Reading the notes by id, stored texts ready or made on the fly.
  for (bool stale : {false, true}) {
    if (stale) exec("UPDATE bodies SET claude_mask = 6");
    auto got = claude_get_notes(store(), ids());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->missing, std::vector<std::string>{sealed_note.id});
    for (const auto& n : got->notes) {
      saw(n.text);
      for (const auto& t : n.tags) saw(t);
    }
    ASSERT_EQ(got->notes.size(), 3u);
    EXPECT_NE(got->notes[1].text.find(kClaudeHidden), std::string::npos) << got->notes[1].text;
    EXPECT_NE(got->notes[2].text.find(kClaudeHidden), std::string::npos) << got->notes[2].text;
  }
  exec("UPDATE bodies SET claude_mask = 7");

  // Edits quoting the hidden text, and edits next to it that store context.
  for (const auto& id : ids()) {
    for (const auto& word : kHidden) saw_error(claude_suggest_edit(store(), id, word, "x", std::nullopt));
  }
  EXPECT_TRUE(claude_suggest_edit(store(), secret_like.id, "deploy", "ship", std::nullopt));
  EXPECT_TRUE(claude_suggest_edit(store(), table.id, "bank", "the bank", std::nullopt));
  for (const auto& id : ids()) {
    auto tags = claude_suggest_tags(store(), id, std::vector<std::string>{"hiddentag", "fresh"});
    saw_error(tags);
    if (tags) {
      for (const auto& t : *tags) saw(t == "hiddentag" ? "" : t);  // Claude's own name, not the note's
    }
    auto listed = claude_suggestions_list(store(), id);
    ASSERT_TRUE(listed);
    for (const auto& s : listed->suggestions) {
      if (const auto* e = std::get_if<SuggestedEdit>(&s.suggestion)) {
        saw(e->old);
        saw(e->before);
        saw(e->after);
      }
    }
  }
  auto stored = store_read(store(), [](Connection& c) {
    // Tags payloads hold only the names Claude itself gave.
    return core_result(query_rows(c, "SELECT payload FROM claude_suggestions WHERE kind = 'edit'", {}, rows::text0));
  });
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), 2u);
  for (const auto& p : *stored) saw(p);

  // A popped note's hashtags take only tags Claude can see.
  auto popped = claude_pop_note(store(), "Home", "reminder #hiddentag");
  ASSERT_TRUE(popped);
  EXPECT_TRUE(popped->tags.empty());
  EXPECT_EQ(count("SELECT count(*) FROM note_tags WHERE note_id = ?1", {popped->id}), 0);

  // Selections made in their HTML.
  const std::string S = "\uFDD0";
  const std::string E = "\uFDD1";
  const struct {
    std::string id, marked;
  } selections[] = {
      {sealed_note.id, "<p>" + S + "vaultonly zebracrypt" + E + "</p>"},
      {secret_note.id, "<p>" + S + "Gmail pin 9931" + E + "</p><p>mysecondlinesecret</p>"},
      {secret_like.id, "<p>deploy " + S + "password=Tr0ub4dorXyzzy" + E + " now</p>"},
      {secret_like.id, "<p>deploy password=Tr0ub4" + S + "dorXyzzy now" + E + "</p>"},
      {table.id, "<table><tr><td>Site</td><td>Password</td></tr><tr><td>bank</td><td>" + S + "correcthorsebattery" +
                     E + "</td></tr></table>"},
      {table.id, "<table><tr><td>Site</td><td>Password</td></tr><tr><td>" + S + "bank</td><td>correcthorse" + E +
                     "battery</td></tr></table>"},
  };
  for (const auto& s : selections) {
    auto r = claude_read_selection(store(), MarkedSelection{s.id, s.marked});
    saw_error(r);
    if (r) {
      if (const auto* m = std::get_if<ClaudeSelectionMessage>(&*r)) saw(m->sentence);
      if (const auto* sel = std::get_if<ClaudeSelection>(&*r)) saw(sel->text);
    }
  }

  // Prompts.
  auto prompts = claude_prompts_list(store());
  ASSERT_TRUE(prompts);
  ASSERT_EQ(prompts->size(), 1u);
  saw(prompts->front().title);
  auto filled = claude_prompt_get(store(), prompts->front().name, {{"site", "example"}});
  ASSERT_TRUE(filled);
  saw(filled->text);
  EXPECT_NE(filled->text.find(kClaudeHidden), std::string::npos);

  for (const auto& hidden : kHidden) EXPECT_EQ(seen.find(hidden), std::string::npos) << hidden << " in:\n" << seen;
}

}  // namespace
}  // namespace quillory
