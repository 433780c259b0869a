#include "core/claude/edits/claude_edit_model.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace quillory {
namespace {

std::string code_of(const Result<ClaudeEditPlace>& r) { return r ? "ok" : std::string(r.error().code_text()); }

TEST(ClaudeEditPrepare, RefusesWhatAnEditMayNotTouch) {
  const std::string picture = "<img src=\"attachment://" + std::string(64, 'a') + "\">";
  const struct {
    std::string html, old, replacement, code;
  } cases[] = {
      {"<p>plain words here</p>", "words", "terms", "ok"},
      {"<p>plain words here</p>", "missing", "x", "claude_not_in_note"},
      {"<p>plain words here</p>", "", "x", "claude_not_in_note"},
      {"<p>see <a href=\"https://a.example\">the link</a> now</p>", "the link", "x", "claude_cant_cross"},
      {"<p>see <a href=\"https://a.example\">the link</a> now</p>", "see the", "x", "claude_cant_cross"},
      {"<p>see <a href=\"https://a.example\">the link</a> now</p>", " now", "x", "ok"},
      {"<p>before" + picture + "after</p>", "beforeafter", "x", "claude_cant_cross"},
      {"<p>before" + picture + "after</p>", "before", "x", "ok"},
      {"<ul><li><input type=\"checkbox\"><p>milk</p></li></ul>", "[ ] milk", "x", "claude_cant_cross"},
      {"<ul><li><input type=\"checkbox\"><p>milk</p></li></ul>", "milk", "oat milk", "ok"},
      {"<table><tr><td>alpha</td><td>beta</td></tr></table>", "alpha", "gamma", "ok"},
      {"<table><tr><td>alpha</td><td>beta</td></tr></table>", "alpha\tbeta", "x", "claude_cant_cross"},
      {"<p>one</p><hr><p>two</p>", "one\n\ntwo", "x", "claude_cant_cross"},
      {"<h1>Title here</h1>", "Title", "Two\nlines", "claude_no_line_break"},
      {"<ul><li><p>item text</p></li></ul>", "item", "a\nb", "claude_no_line_break"},
      {"<table><tr><td>cell text</td></tr></table>", "cell", "a\nb", "claude_no_line_break"},
      {"<pre>code text</pre>", "code", "a\nb", "claude_no_line_break"},
      {"<p>para text</p>", "para", "a\nb", "ok"},
      {"<p>twice and twice</p>", "twice", "x", "claude_more_than_once"},
      {"<p>aaa</p>", "aa", "x", "claude_more_than_once"},  // overlapping matches count
      // A hidden value can't be quoted; the text next to it can be changed.
      {"<p>api_key=sk_live_4eC39HqLyjWDarjtT1zdp7dc done</p>", "\u2022\u2022\u2022\u2022", "x", "claude_not_in_note"},
      {"<p>api_key=sk_live_4eC39HqLyjWDarjtT1zdp7dc done</p>", "4eC39", "x", "claude_not_in_note"},
      {"<p>api_key=sk_live_4eC39HqLyjWDarjtT1zdp7dc done</p>", "done", "finished", "ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(code_of(claude_edit_prepare(c.html, c.old, c.replacement, std::nullopt)), c.code)
        << c.html << " / " << c.old;
  }
}

TEST(ClaudeEditPrepare, PositionPicksOneOfSeveralAndContextIsFortyCharacters) {
  const std::string html = "<p>twice and twice</p>";
  auto second = claude_edit_prepare(html, "twice", "x", 10);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->start, 10u);
  EXPECT_EQ(second->before, "twice and ");
  EXPECT_EQ(second->after, "");
  // One character off: the search of the whole text finds it twice.
  EXPECT_EQ(code_of(claude_edit_prepare(html, "twice", "x", 9)), "claude_more_than_once");
  EXPECT_EQ(code_of(claude_edit_prepare(html, "twice", "x", 400)), "claude_more_than_once");

  std::string head;
  for (int i = 0; i < 50; ++i) head += "\u00e9";
  auto place = claude_edit_prepare("<p>" + head + "MID" + head + "</p>", "MID", "x", std::nullopt);
  ASSERT_TRUE(place);
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "\u00e9";
  EXPECT_EQ(place->before, forty);
  EXPECT_EQ(place->after, forty);
}

TEST(ClaudeEditApply, SplicesTheBodyAndRefusesAChangedOne) {
  const std::string html = "<p>Hello <strong>bold</strong> world</p><p>second line</p>";
  auto edited = claude_edit_apply(html, EditPayload{"world", "planet", "Hello bold ", "\nsecond line"});
  ASSERT_TRUE(edited) << edited.error().display();
  EXPECT_EQ(body_claude_text(*edited).text, "Hello bold planet\nsecond line");
  EXPECT_NE(edited->find("<strong>bold</strong>"), std::string::npos);

  auto gone = claude_edit_apply(html, EditPayload{"globe", "x", "Hello bold ", ""});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().code_text(), "claude_edit_changed");
  auto twice = claude_edit_apply("<p>ab ab</p>", EditPayload{"ab", "x", "", ""});
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().code_text(), "claude_edit_changed");
  // A line break where the heading can't take one: the place no longer fits.
  auto heading = claude_edit_apply("<h1>Title</h1>", EditPayload{"Title", "A\nB", "", ""});
  ASSERT_FALSE(heading);
  EXPECT_EQ(heading.error().code_text(), "claude_edit_changed");
}

TEST(ClaudeEditApply, TextAtTheBodysTopLevelIsEdited) {
  auto top = claude_edit_apply("Hello world", EditPayload{"world", "there", "Hello ", ""});
  ASSERT_TRUE(top) << top.error().display();
  EXPECT_EQ(*top, "Hello there");
}

// An edit from a paragraph held by bold text into the bold text after it
// cannot be joined; it is refused in a child under an alarm, so that a
// regression fails in time instead of running until memory runs out.
TEST(ClaudeEditApplyDeathTest, AJoinOfABlockIntoItselfFailsInTime) {
  EXPECT_EXIT(
      {
        alarm(5);
        auto nested = claude_edit_apply("<strong><p>ab</p>cd</strong>", EditPayload{"b\nc", "X", "a", "d"});
        std::_Exit(!nested && nested.error().code_text() == "claude_edit_failed" ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(ClaudeEditApply, TextAfterAHiddenValueMapsBackOntoTheBody) {
  const std::string html = "<p>token=ghp_16C7e42F292c6912E7710c838347Ae178B4a ok then</p>";
  ASSERT_EQ(claude_edit_model(html).text, "token=\u2022\u2022\u2022\u2022 ok then");
  auto place = claude_edit_prepare(html, "then", "now", std::nullopt);
  ASSERT_TRUE(place) << place.error().display();
  auto edited = claude_edit_apply(html, EditPayload{"then", "now", place->before, place->after});
  ASSERT_TRUE(edited) << edited.error().display();
  EXPECT_NE(edited->find("ghp_16C7e42F292c6912E7710c838347Ae178B4a ok now"), std::string::npos) << *edited;
}

// Ranges and places after several hidden values are moved by all of them.
TEST(ClaudeEditApply, RangesAndPlacesAfterSeveralHiddenValuesLineUp) {
  const std::string token = "ghp_16C7e42F292c6912E7710c838347Ae178B4a";
  const std::string html = "<ul><li><p>one token=" + token + "</p></li><li><p>two token=" + token +
                           "</p></li><li><p>three</p></li></ul><p>tail words</p>";
  EXPECT_EQ(code_of(claude_edit_prepare(html, "three", "a\nb", std::nullopt)), "claude_no_line_break");
  EXPECT_EQ(code_of(claude_edit_prepare(html, "tail", "a\nb", std::nullopt)), "ok");
  for (const std::string old : {"two", "three", "words"}) {
    auto place = claude_edit_prepare(html, old, "X", std::nullopt);
    ASSERT_TRUE(place) << old;
    auto edited = claude_edit_apply(html, EditPayload{old, "X", place->before, place->after});
    ASSERT_TRUE(edited) << old << ": " << edited.error().display();
    std::string expected = html;
    expected.replace(expected.find(old), old.size(), "X");
    EXPECT_EQ(claude_edit_model(*edited).text, claude_edit_model(expected).text) << old;
    EXPECT_NE(edited->find(token), std::string::npos) << old;
  }
}

TEST(ClaudeEditModel, HostileBodiesNeitherCrashNorLetAnEditCross) {
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "<ul><li>";
  deep += "bottom words";
  auto deep_place = claude_edit_prepare(deep, "bottom", "top", std::nullopt);
  EXPECT_TRUE(deep_place || deep_place.error().code_text() == "claude_not_in_note");
  // Selection markers where a body should have none are just text to an edit.
  const std::string marked = "<table><tr><td>Password</td><td>se\uFDD0cr\uFDD1et</td></tr></table>"
                             "<p title=\"\uFDD0\">after</p>";
  EXPECT_EQ(claude_edit_model(marked).text, "Password\t\u2022\u2022\u2022\u2022\nafter");
  EXPECT_EQ(code_of(claude_edit_prepare(marked, "after", "later", std::nullopt)), "ok");
}

// Each quoted bullet overlaps a hidden run; finding that out must not walk
// every run for every match. On 40,000 runs of four bullets (520 KB) that
// walk took minutes in a checked build; the bound sits far above the second
// or so the body's own rendering takes, so it holds on any machine.
TEST(ClaudeEditPrepare, ABulletOnABodyOfBulletRunsIsAnsweredInTimeProportionalToTheBody) {
  std::string html = "<p>";
  for (int i = 0; i < 40'000; ++i) html += "\u2022\u2022\u2022\u2022 ";
  html += "</p>";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(code_of(claude_edit_prepare(html, "\u2022", "x", std::nullopt)), "claude_not_in_note");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

}  // namespace
}  // namespace quillory
