#include "core/claude/selection/claude_selection.h"

#include <gtest/gtest.h>

#include <string>

#include "core/body/sanitize.h"
#include "core/claude/suggestions/claude_suggest.h"
#include "core/claude/suggestions/claude_suggestions_store.h"
#include "core/claude/tools/claude_test_fixture.h"
#include "core/settings/general_settings.h"

namespace quillory {
namespace {

using claude_test::ClaudeTest;

const std::string S = "\uFDD0";
const std::string E = "\uFDD1";
const std::string kNothing =
    "Nothing is selected in a note Claude can see. Select the text in a note in Quillory, then ask again.";
const std::string kHiddenInSelection =
    "The selection touches a hidden value (\u2022\u2022\u2022\u2022), which Claude can't read. Select the text "
    "around it instead.";

class ClaudeSelectionTest : public ClaudeTest {
 protected:
  void SetUp() override {
    ClaudeTest::SetUp();
    connect(true);
  }
  void connect(bool on) {
    GeneralSettingsPatch patch;
    patch.claude_connection = on;
    ASSERT_TRUE(general_settings_set(store(), patch));
  }
  Result<ClaudeSelectionAnswer> ask(const Note& n, const std::string& marked) {
    return claude_read_selection(store(), MarkedSelection{n.id, marked});
  }
  std::string answer_text(const Result<ClaudeSelectionAnswer>& r) {
    if (!r) return "error " + std::string(r.error().code_text());
    if (auto* m = std::get_if<ClaudeSelectionMessage>(&*r)) return m->sentence;
    return "selected " + std::get<ClaudeSelection>(*r).text;
  }
};

TEST(SelectionMarkers, TheSanitiserKeepsThemInTextNodesOnlyWhenAsked) {
  // A private-use character already in the text is no stand-in for a marker.
  const std::string marked = "<p>a" + S + "b" + E + "c\U000F0000</p>";
  const SanitizeOptions keep{.selection_markers = true};
  EXPECT_EQ(body_sanitize(marked, keep_every_picture(), keep).html, marked);
  EXPECT_EQ(body_sanitize_to_string(marked), "<p>a\uFFFDb\uFFFDc\U000F0000</p>");
}

TEST_F(ClaudeSelectionTest, ASelectionInsideAParagraphIsAnsweredWithItsPosition) {
  const Note n = note("<p>first line</p><p>one two one two</p>");
  auto r = ask(n, "<p>first line</p><p>one two " + S + "one" + E + " two</p>");
  ASSERT_TRUE(r) << r.error().display();
  const auto& sel = std::get<ClaudeSelection>(*r);
  EXPECT_EQ(sel.text, "one");
  EXPECT_EQ(sel.stack, "Home");
  EXPECT_EQ(sel.note_id, n.id);
  EXPECT_EQ(sel.at, 19u);
  // Given as the edit's position, it picks that very place of the two.
  ASSERT_TRUE(claude_suggest_edit(store(), n.id, "one", "three", sel.at));
  auto listed = claude_suggestions_list(store(), n.id);
  ASSERT_TRUE(listed);
  EXPECT_EQ(std::get<SuggestedEdit>(listed->suggestions.at(0).suggestion).before, "first line\none two ");
}

TEST_F(ClaudeSelectionTest, MessagesAndRefusals) {
  const std::string key = "api_key=sk_live_4eC39HqLyjWDarjtT1zdp7dc";
  const Note n = note("<p>plain " + key + " tail</p>");
  const Note linked = note("<p>see <a href=\"https://a.example/\">docs</a> here</p>");
  const Note table = note("<table><tr><td>Site</td><td>Password</td></tr><tr><td>bank</td><td>hunter2</td></tr>"
                          "</table>");
  const struct {
    const Note* note;
    std::string marked, expected;
  } cases[] = {
      {&n, "<p>plain " + S + key + E + " tail</p>", kHiddenInSelection},
      {&n, "<p>plain api_key=" + S + "sk_live" + E + "_4eC39HqLyjWDarjtT1zdp7dc tail</p>", kHiddenInSelection},
      // A marker inside an attribute vanishes from the rendering.
      {&linked, "<p>see <a href=\"https://a.example/" + S + "\">docs</a> he" + E + "re</p>", kHiddenInSelection},
      {&n, "<p>" + S + "plain" + E + " " + key + " tail</p>", "selected plain"},
      {&n, "<p>plain " + key + " " + S + "tail" + E + "</p>", "selected tail"},
      {&n, "<p>plain " + key + " " + S + E + "tail</p>", kNothing},
      {&n, "<p>plain " + key + " " + E + "tail" + S + "</p>", kNothing},
      {&n, "<p>" + S + "plain " + S + key + E + " tail</p>", kNothing},
      {&table, "<table><tr><td>Site</td><td>Password</td></tr><tr><td>bank</td><td>hun" + S + "te" + E +
                   "r2</td></tr></table>",
       kHiddenInSelection},
      {&table, "<table><tr><td>Site</td><td>Password</td></tr><tr><td>" + S + "bank" + E +
                   "</td><td>hunter2</td></tr></table>",
       "selected bank"},
  };
  for (const auto& c : cases) EXPECT_EQ(answer_text(ask(*c.note, c.marked)), c.expected) << c.marked;

  EXPECT_EQ(answer_text(claude_read_selection(store(), NoMainWindow{})),
            "Quillory's main window is closed, so nothing is selected. Open Quillory, select the text in a note, "
            "then ask again.");
  EXPECT_EQ(answer_text(claude_read_selection(store(), NoSelection{})), kNothing);

  // The page marked an older body.
  EXPECT_EQ(answer_text(ask(n, "<p>" + S + "plain" + E + " changed</p>")), "error claude_note_changed");
  // An out-of-date stored text is made again for the comparison.
  make_stale(n);
  EXPECT_EQ(answer_text(ask(n, "<p>" + S + "plain" + E + " " + key + " tail</p>")), "selected plain");

  connect(false);
  auto off = ask(n, "<p>" + S + "plain" + E + " " + key + " tail</p>");
  ASSERT_FALSE(off);
  EXPECT_EQ(off.error().code_text(), "connection_off");
  EXPECT_EQ(off.error().user_message(), "The Claude connection is off. Turn it on in Quillory's Settings > General.");
}

TEST_F(ClaudeSelectionTest, NotesClaudeCantSeeOrReadAnswerNoText) {
  add_named_stack("01HZZZZZZZZZZZZZZZZZZZZZC3", "Private", false);
  const Note hidden_stack = note("<p>private words</p>", "01HZZZZZZZZZZZZZZZZZZZZZC3");
  Note trashed = note("<p>trashed words</p>");
  trash(trashed);
  const Note secret = note("<p>secret words</p>");
  exec("UPDATE notes SET kind = 'secret' WHERE id = ?1", {secret.id});
  EXPECT_EQ(answer_text(ask(hidden_stack, "<p>" + S + "private" + E + " words</p>")), kNothing);
  EXPECT_EQ(answer_text(ask(trashed, "<p>" + S + "trashed" + E + " words</p>")), kNothing);
  EXPECT_EQ(answer_text(ask(secret, "<p>" + S + "secret" + E + " words</p>")),
            "The selection is in a Secret note, and Claude can't read a Secret note.");
}

}  // namespace
}  // namespace quillory
