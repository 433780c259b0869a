// The page's side of Claude in the headless shell: the selection hand-over
// and the seven suggestion commands with their events and sync wake-ups.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "desktop/commands/claude/claude_test_support.h"
#include "desktop/commands/claude/claude_tools.h"

namespace quillory::desktop {
namespace {

using namespace std::chrono_literals;

// Plays both sides of the hand-over: ask blocks on a second thread as a tool would, while the test
// thread watches for the request event and answers as the page.
struct SelectionFixture : ClaudeFixture {
  // The ids of the selection requests the main window received so far.
  std::vector<std::uint64_t> requests() {
    std::vector<std::uint64_t> ids;
    for (const auto& e : events_named("claude-selection-request")) ids.push_back(e.at("id").get<std::uint64_t>());
    return ids;
  }
  // Returns the id of the request numbered count, counted from 1 since the fixture began, so count
  // must not be 0. It polls up to 500 times with 2 ms between, about a second, then records a
  // failure and returns 0 without stopping the test.
  std::uint64_t wait_for_request(std::size_t count) {
    for (int i = 0; i < 500; ++i) {
      auto ids = requests();
      if (ids.size() >= count) return ids[count - 1];
      std::this_thread::sleep_for(2ms);
    }
    ADD_FAILURE() << "no selection request";
    return 0;
  }
  // The async policy starts the thread at once. A deferred call would first run at get(), and
  // wait_for_request would wait for a request nobody had sent.
  std::future<SelectionAnswer> ask(std::chrono::milliseconds limit) {
    return std::async(std::launch::async, [this, limit] { return selection_ask(ctx->handle(), limit); });
  }
  // Dropped answers return null as well, so whether an answer was taken shows only in what the
  // asker gets.
  void answer(std::string_view window, std::uint64_t id, const nlohmann::json& selection) {
    auto a = shell->invoke(window, "claude_selection", nlohmann::json{{"id", id}, {"selection", selection}}.dump());
    EXPECT_EQ(a.text, "null");
  }
};

const nlohmann::json kMarked = {{"noteId", "01N"}, {"html", "<p>a\uFDD0b\uFDD1c</p>"}};

TEST(SelectionHandOverTest, TheRightIdAnswersAtOnce) {
  SelectionFixture f;
  const auto started = std::chrono::steady_clock::now();
  auto asked = f.ask(5s);
  const auto id = f.wait_for_request(1);
  EXPECT_EQ(id, 1u);
  f.answer("main", id, kMarked);
  const auto got = asked.get();
  ASSERT_TRUE(std::holds_alternative<Selected>(got));
  EXPECT_EQ(std::get<Selected>(got).selection.note_id, "01N");
  // Finishing below the 5 s limit shows that the answer ended the wait, not the timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);

  auto nothing = f.ask(5s);
  f.answer("main", f.wait_for_request(2), nullptr);
  EXPECT_TRUE(std::holds_alternative<NothingSelected>(nothing.get()));
}

TEST(SelectionHandOverTest, WrongIdsOtherWindowsAndLateAnswersAreDropped) {
  SelectionFixture f;
  // The limit is short because this request has to run out: neither of the two answers below may
  // satisfy it.
  auto asked = f.ask(300ms);
  const auto id = f.wait_for_request(1);
  f.answer("main", id + 1, kMarked);
  f.answer("pop", id, kMarked);  // the label is the sending view's, never the message's
  EXPECT_TRUE(std::holds_alternative<NoAnswer>(asked.get()));
  // Too late now; the next request is not disturbed by it.
  f.answer("main", id, kMarked);
  auto next = f.ask(5s);
  const auto next_id = f.wait_for_request(2);
  // The counter moves on by one even though the first request timed out, so a late answer cannot
  // carry the id of a newer request.
  EXPECT_EQ(next_id, id + 1);
  // The old id arrives while the second request is waiting and must not complete it. The null
  // under the right id does, and the marked text after it comes too late, hence NothingSelected
  // below.
  f.answer("main", id, kMarked);
  f.answer("main", next_id, nullptr);
  f.answer("main", next_id, kMarked);  // a second answer is dropped with the channel
  EXPECT_TRUE(std::holds_alternative<NothingSelected>(next.get()));
}

TEST(SelectionHandOverTest, TwoAskersTakeTurns) {
  SelectionFixture f;
  auto first = f.ask(400ms);
  const auto id1 = f.wait_for_request(1);
  auto second = f.ask(5s);
  // The pause must end well inside the first asker's 400 ms. Past that the second request may
  // rightly go out, and the count of 1 would fail.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(f.requests().size(), 1u);  // the second waits for the gate
  EXPECT_TRUE(std::holds_alternative<NoAnswer>(first.get()));
  const auto id2 = f.wait_for_request(2);
  EXPECT_EQ(id2, id1 + 1);
  f.answer("main", id2, kMarked);
  EXPECT_TRUE(std::holds_alternative<Selected>(second.get()));
}

TEST(SelectionHandOverTest, AHiddenOrMissingMainWindowIsNotAsked) {
  SelectionFixture f;
  ASSERT_TRUE(f.windows->hide("main"));
  // Called on the test thread, since no page has to answer. If the window were asked after all,
  // the call would block for the full limit and give NoAnswer.
  EXPECT_TRUE(std::holds_alternative<MainWindowClosed>(selection_ask(f.ctx->handle(), 5s)));
  EXPECT_TRUE(f.requests().empty());
  ASSERT_TRUE(f.windows->destroy("main"));
  EXPECT_TRUE(std::holds_alternative<MainWindowClosed>(selection_ask(f.ctx->handle(), 5s)));
  // The main window is still gone here, yet the result changes from MainWindowClosed to NoAnswer:
  // a missing hand-over takes precedence over a missing window.
  f.ctx->handle()->forget<SelectionHandOver>();
  EXPECT_TRUE(std::holds_alternative<NoAnswer>(selection_ask(f.ctx->handle(), 5s)));
  // Without a hand-over the command still answers null.
  f.answer("main", 1, kMarked);
}

// Starts with one note in a stack Claude can see. Members are initialised in the order declared,
// so the connection is switched on and the stack made before the note that needs its id; the comma
// operator runs the first call and keeps the second's value.
struct SuggestionFixture : ClaudeFixture {
  std::string stack = (claude_connection(true), claude_stack("Work"));
  std::string id = note(stack, "<p>The quick brown fox</p>");

  // Goes through blocking because the store slot refuses async threads.
  PipeReply tool(PipeReply (*t)(const nlohmann::json&, AppState&), const nlohmann::json& args) {
    return blocking([&] { return t(args, *app); });
  }
  nlohmann::json listed() { return ok("claude_suggestions", {{"noteId", id}}); }
  // Setting up a suggestion announces changes of its own, so the counts are cleared before the
  // step under test.
  void reset() {
    shell->clear_events();
    wakes = 0;
  }
};

TEST(ClaudeSuggestionCommands, AcceptUndoAndDiscardAnEdit) {
  SuggestionFixture f;
  ASSERT_TRUE(f.tool(&tool_suggest_edit, {{"id", f.id}, {"old", "quick"}, {"new", "slow"}}).ok());
  auto list = f.listed();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["kind"], "edit");
  EXPECT_EQ(list[0]["old"], "quick");
  const std::string sid = list[0]["id"].get<std::string>();

  f.reset();
  auto accepted = f.ok("claude_suggestion_accept", {{"id", sid}});
  EXPECT_NE(accepted["row"]["body"].dump().find("slow"), std::string::npos);
  EXPECT_EQ(accepted["undo"]["id"], sid);
  EXPECT_EQ(f.changes().size(), 1u);
  EXPECT_EQ(f.wakes, 1);
  // The first accept used up the row, so the same id now names nothing.
  EXPECT_EQ(f.error_code("claude_suggestion_accept", {{"id", sid}}), "suggestion_changed");

  f.reset();
  auto undone = f.ok("claude_suggestion_undo", {{"undo", accepted["undo"]}});
  EXPECT_NE(undone["body"].dump().find("quick"), std::string::npos);
  EXPECT_EQ(f.wakes, 1);
  list = f.listed();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], sid);  // back under its old id
  // The body changed since: a second undo is refused and changes nothing.
  EXPECT_EQ(f.error_code("claude_suggestion_undo", {{"undo", accepted["undo"]}}), "claude_undo_changed");

  f.reset();
  // The id names an edit, and dismiss settles tag suggestions, so it is refused, announces nothing
  // and leaves the row for the discard that follows.
  EXPECT_EQ(f.error_code("claude_suggestion_dismiss", {{"id", sid}}), "suggestion_changed");
  EXPECT_TRUE(f.changes().empty());
  EXPECT_EQ(f.ok("claude_suggestion_discard", {{"id", sid}}), nullptr);
  EXPECT_EQ(f.changes().size(), 1u);
  EXPECT_EQ(f.wakes, 0);
  EXPECT_TRUE(f.listed().empty());
  EXPECT_EQ(f.error_code("claude_suggestion_discard", {{"id", sid}}), "suggestion_changed");
}

// Once the note no longer contains "quick", the first listing drops the row and announces it. The
// second finds nothing to drop, so the count stays at 1.
TEST(ClaudeSuggestionCommands, AStaleEditIsDroppedAndAnnouncedOnce) {
  SuggestionFixture f;
  ASSERT_TRUE(f.tool(&tool_suggest_edit, {{"id", f.id}, {"old", "quick"}, {"new", "slow"}}).ok());
  const std::string sid = f.listed()[0]["id"].get<std::string>();
  f.ok("note_update", {{"id", f.id}, {"patch", {{"html", "<p>Nothing like it</p>"}}}});
  f.reset();
  EXPECT_TRUE(f.listed().empty());
  EXPECT_EQ(f.changes().size(), 1u);
  EXPECT_TRUE(f.listed().empty());
  EXPECT_EQ(f.changes().size(), 1u);
  EXPECT_EQ(f.wakes, 0);
  EXPECT_EQ(f.error_code("claude_suggestion_accept", {{"id", sid}}), "suggestion_changed");
}

// The old text is still in the note but now stands there twice, so the place to change is no
// longer clear. No listing runs after the update, which leaves it to accept to find the misfit and
// remove the row.
TEST(ClaudeSuggestionCommands, AcceptingAnEditThatNoLongerFitsAnnouncesItsRemoval) {
  SuggestionFixture f;
  ASSERT_TRUE(f.tool(&tool_suggest_edit, {{"id", f.id}, {"old", "quick"}, {"new", "slow"}}).ok());
  const std::string sid = f.listed()[0]["id"].get<std::string>();
  f.ok("note_update", {{"id", f.id}, {"patch", {{"html", "<p>The quick fox, the quick brown fox</p>"}}}});
  f.reset();
  EXPECT_EQ(f.error_code("claude_suggestion_accept", {{"id", sid}}), "claude_edit_changed");
  ASSERT_EQ(f.changes().size(), 1u);
  EXPECT_TRUE(f.changes()[0].starts_with("notes:"));
  EXPECT_EQ(f.wakes, 0);
}

TEST(ClaudeSuggestionCommands, AddDismissAndAddAllTags) {
  SuggestionFixture f;
  auto stored = f.tool(&tool_suggest_tags, {{"id", f.id}, {"tags", {"#Work", "work ", "WORK", "Later", "urgent"}}});
  ASSERT_TRUE(stored.ok());
  // Five names become three: the leading # and the outer space are cut, names differing only in
  // case count as one, and the first spelling is kept, so "#Work", "work " and "WORK" give "Work".
  EXPECT_EQ(std::get<nlohmann::json>(stored.value), (nlohmann::json{"Work", "Later", "urgent"}));
  auto list = f.listed();
  ASSERT_EQ(list.size(), 1u);
  const std::string sid = list[0]["id"].get<std::string>();

  f.reset();
  // The name is matched after trimming and without regard to case, and the note gets the suggested
  // spelling "Later".
  auto added = f.ok("claude_suggestion_add_tag", {{"id", sid}, {"name", "  later "}});
  EXPECT_NE(added["tags"].dump().find("\"Later\""), std::string::npos);
  EXPECT_EQ(f.changes().size(), 2u);  // notes, then tags
  EXPECT_EQ(f.wakes, 1);
  EXPECT_EQ(f.listed()[0]["names"], (nlohmann::json{"Work", "urgent"}));
  EXPECT_EQ(f.error_code("claude_suggestion_add_tag", {{"id", sid}, {"name", "nope"}}), "suggestion_changed");

  f.reset();
  // The reverse of the edit case: discard settles edits, so a tag suggestion's id is refused and
  // the row survives for add_all.
  EXPECT_EQ(f.error_code("claude_suggestion_discard", {{"id", sid}}), "suggestion_changed");
  // Takes the names still left, "Work" and "urgent", and with them the row goes.
  added = f.ok("claude_suggestion_add_all", {{"id", sid}});
  EXPECT_NE(added["tags"].dump().find("\"urgent\""), std::string::npos);
  EXPECT_EQ(f.wakes, 1);
  EXPECT_TRUE(f.listed().empty());

  // A tag the note carries already is not suggested again; nothing left: none stored.
  stored = f.tool(&tool_suggest_tags, {{"id", f.id}, {"tags", {"later"}}});
  EXPECT_EQ(std::get<nlohmann::json>(stored.value), nlohmann::json::array());
  stored = f.tool(&tool_suggest_tags, {{"id", f.id}, {"tags", {"fresh"}}});
  const std::string fresh = f.listed()[0]["id"].get<std::string>();
  f.reset();
  EXPECT_EQ(f.ok("claude_suggestion_dismiss", {{"id", fresh}}), nullptr);
  EXPECT_EQ(f.changes().size(), 1u);
  EXPECT_EQ(f.wakes, 0);
}

TEST(ClaudeSuggestionCommands, ArgumentsAndMissingStore) {
  SuggestionFixture f;
  EXPECT_NE(f.rejection("claude_suggestion_accept", nlohmann::json::object()), "");
  EXPECT_NE(f.rejection("claude_suggestion_add_tag", {{"id", "x"}}), "");
  EXPECT_NE(f.rejection("claude_selection", {{"selection", nullptr}}), "");
  // The id and both selection fields are well-formed here; the extra key x alone causes the
  // rejection.
  EXPECT_NE(f.rejection("claude_selection", {{"id", 1}, {"selection", {{"noteId", "a"}, {"html", "b"}, {"x", 1}}}}), "");
  // The Pop window cannot call them.
  CommandFixture unregistered(false);
  EXPECT_EQ(unregistered.error_code("claude_suggestions", {{"noteId", "x"}}), "no_store");
}

}  // namespace
}  // namespace quillory::desktop
