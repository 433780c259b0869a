#include "core/claude/selection/claude_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/body/sanitize.h"
#include "core/claude/suggestions/claude_suggest.h"
#include "core/claude/suggestions/claude_suggestions_store.h"
#include "core/claude/tools/claude_test_fixture.h"
#include "core/settings/general_settings.h"
#include "core/text/utf8_encode.h"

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

std::string utf8(char32_t c) {
  std::string out;
  text_append_utf8(out, c);
  return out;
}

std::string every_private_use_character() {
  std::string out;
  for (char32_t c = 0xE000; c <= 0xF8FF; ++c) out += utf8(c);
  for (char32_t c = 0xF0000; c <= 0xFFFFD; ++c) out += utf8(c);
  for (char32_t c = 0x100000; c <= 0x10FFFD; ++c) out += utf8(c);
  return out;
}

TEST(SelectionMarkers, TheSanitiserKeepsThemInTextNodesOnlyWhenAsked) {
  const SanitizeOptions keep{.selection_markers = true};
  // Private-use characters already in the text, written or named by a
  // reference, are no stand-ins for a marker; nor is any when the text holds
  // every one of them. A marker in an attribute value is U+FFFD as ever.
  const std::string every = every_private_use_character();
  const struct {
    std::string marked, kept;
  } cases[] = {
      {"<p>a" + S + "b" + E + "c\U000F0000</p>", "<p>a" + S + "b" + E + "c\U000F0000</p>"},
      {"<p>a" + S + "b" + E + "c&#xF0000;&#983041;&#xf0002</p>",
       "<p>a" + S + "b" + E + "c\U000F0000\U000F0001\U000F0002</p>"},
      {"<p>" + every + "a" + S + "b" + E + every + "</p><p><a href=\"https://a.example/" + S + "\">x" + S + E +
           "</a></p>",
       "<p>" + every + "a" + S + "b" + E + every + "</p><p><a href=\"https://a.example/\uFFFD\">x" + S + E +
           "</a></p>"},
  };
  for (const auto& c : cases) {
    const std::string got = body_sanitize(c.marked, keep_every_picture(), keep).html;
    const auto diff = std::ranges::mismatch(got, c.kept).in1 - got.begin();
    EXPECT_TRUE(got == c.kept) << c.marked.substr(0, 80) << "\n  differs at " << diff << ": "
                               << got.substr(diff, 40) << "\n  not " << c.kept.substr(diff, 40);
  }
  EXPECT_EQ(body_sanitize_to_string(cases[0].marked), "<p>a\uFFFDb\uFFFDc\U000F0000</p>");
}

// Notes crafted to leave no private-use character free, or few: the
// selection is still found and answered.
TEST_F(ClaudeSelectionTest, NotesHoldingPrivateUseCharactersAreAnswered) {
  std::string plane15;
  for (char32_t c = 0xF0000; c < 0xF0000 + 65'533; ++c) plane15 += utf8(c);
  // A mebibyte of astral characters, every private-use one among them.
  std::string astral = every_private_use_character();
  for (char32_t c = 0x1F600; astral.size() + 64 < 1'048'576; c = c == 0x1F64F ? 0x1F600 : c + 1) astral += utf8(c);
  for (const std::string& filler : {plane15, astral}) {
    const Note n = note("<p>" + filler + "</p><p>one two three</p>");
    EXPECT_EQ(answer_text(ask(n, "<p>" + filler + "</p><p>one " + S + "two" + E + " three</p>")), "selected two");
  }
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
