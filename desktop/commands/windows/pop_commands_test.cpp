// The Pop window's commands as the page calls them.
#include <gtest/gtest.h>

#include "core/settings/general_settings.h"
#include "desktop/commands/windows/window_test_support.h"
#include "desktop/logging/log.h"
#include "desktop/pop/pop_state.h"

namespace quillory::desktop {
namespace {

// Gives the code for an error and the raw text for anything else, so a call that wrongly succeeds
// shows its answer in the failure message.
std::string code_of(const platform::Answer& a) {
  if (a.kind != platform::Answer::Kind::error) return a.text;
  return nlohmann::json::parse(a.text).at("code").get<std::string>();
}

TEST(PopCommands, OnlyThePopWindowMayCallThem) {
  WindowsFixture f;
  // These three take no arguments, so one loop covers them. pop_submit reads its arguments before
  // it checks the window, so it is called below with a complete payload.
  const char* guarded[] = {"pop_stack", "pop_opened", "pop_close"};
  for (const char* c : guarded) {
    auto a = f.main_call(c);
    ASSERT_EQ(a.kind, platform::Answer::Kind::error) << c;
    EXPECT_EQ(nlohmann::json::parse(a.text),
              (nlohmann::json{{"code", "window_unavailable"}, {"message", "Only the Pop window can do that."},
                              {"path", nullptr}}));
  }
  const std::string stack = f.first_stack();
  EXPECT_EQ(code_of(f.main_call("pop_submit", {{"stackId", stack}, {"new", new_note("<p>x</p>")}, {"vault", false}})),
            "window_unavailable");
  // The hand-off answers null to the wrong window too; that nothing is delivered is checked in
  // HandoffOnlyReachesTheWaitingId.
  EXPECT_EQ(f.main_call("pop_handoff", {{"id", 1}, {"html", "x"}, {"vault", false}}).text, "null");
  // The main page's takes answer nothing to the Pop window.
  EXPECT_EQ(f.pop_call("take_open_note").text, "null");
  EXPECT_EQ(f.pop_call("take_open_files").text, "[]");
}

TEST(PopCommands, StackAndSubmit) {
  WindowsFixture f;
  LogCapture log;
  const std::string first = f.first_stack();
  const auto second = f.ok("stack_create", {{"new", {{"name", "Errands"}}}});
  const std::string errands = second["id"].get<std::string>();
  const std::string first_name = f.ok("stack_get", {{"id", first}})["name"].get<std::string>();

  GeneralSettingsPatch current;
  current.current_stack = Patch<std::string>::set(errands);
  f.set_general(current);
  // The answer is compared with its quotes, because the command returns the name as JSON text.
  EXPECT_EQ(f.pop_call("pop_stack").text, "\"Errands\"");
  // The current stack archived: the first active stack takes the pop.
  f.ok("stack_archive", {{"id", errands}});
  EXPECT_EQ(f.pop_call("pop_stack").text, nlohmann::json(first_name).dump());
  auto saved = f.pop_call("pop_submit", {{"stackId", nullptr}, {"new", new_note("<p>buy #milk</p>", false)},
                                         {"vault", false}});
  // A successful pop answers with the name of the stack it landed in. With a null stackId that is
  // the current one, here the first active stack since Errands is archived.
  EXPECT_EQ(saved.text, nlohmann::json(first_name).dump());
  EXPECT_EQ(f.ok("tag_list").size(), 1u) << "#words always become tags";
  EXPECT_EQ(code_of(f.pop_call("pop_submit", {{"stackId", errands}, {"new", new_note("<p>x</p>")}, {"vault", false}})),
            "not_found")
      << "an archived stack is not found";

  auto state = f.ctx->handle()->state<PopState>();
  // Planted directly, without a click-away, so the next two failing pops have something they could
  // wrongly clear.
  state->kept.emplace("<p>kept</p>", std::nullopt, false);
  // 1,048,577 is 1024 x 1024 + 1, one byte over a mebibyte. The payload also leaves out stackId
  // altogether, which counts the same as null.
  EXPECT_EQ(code_of(f.pop_call("pop_submit", {{"new", new_note(std::string(1'048'577, 'a'))}, {"vault", false}})),
            "body_too_large");
  EXPECT_TRUE(state->kept.has_value()) << "a failed pop keeps the text";
  EXPECT_EQ(code_of(f.pop_call("pop_submit", {{"new", new_note("<p>secret</p>")}, {"vault", true}})),
            "vault_not_set_up");
  EXPECT_EQ(log.count("the Pop window's note was not saved: This note is too long to save in one piece. Split it "
                      "into a few smaller notes. (body_too_large)"),
            1u);
  // The two lines are the not_found for the archived stack and the body_too_large. The vault
  // refusal came after both and added none.
  EXPECT_EQ(log.lines().size(), 2u) << "vault_not_set_up is not logged";
  (void)f.pop_call("pop_submit", {{"new", new_note("<p>fine</p>")}, {"vault", false}});
  EXPECT_FALSE(state->kept.has_value()) << "a pop clears the kept text";
}

TEST(PopCommands, HandoffOnlyReachesTheWaitingId) {
  WindowsFixture f;
  auto state = f.ctx->handle()->state<PopState>();
  auto channel = std::make_shared<HandoffChannel>();
  // Stands in for a click-away that waits for answer 7. Of the next three calls, the first has the
  // wrong id, the second the wrong window, and the third matches on both.
  state->handoff_waiter.emplace(7, channel);
  EXPECT_EQ(f.pop_call("pop_handoff", {{"id", 6}, {"html", "<p>old</p>"}, {"vault", false}}).text, "null");
  EXPECT_EQ(f.main_call("pop_handoff", {{"id", 7}, {"html", "<p>main</p>"}, {"vault", false}}).text, "null");
  EXPECT_EQ(f.pop_call("pop_handoff", {{"id", 7}, {"html", "<p>this</p>"}, {"vault", true}, {"stackId", nullptr}}).text,
            "null");
  auto got = channel->wait_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(got);
  // Each call sent different text, so this shows which one got through.
  EXPECT_EQ(got->html, "<p>this</p>");
  EXPECT_TRUE(got->vault);
  // The id must be a JSON number. The string "7" is turned down while the arguments are read, as a
  // rejection and not as an error with a code.
  EXPECT_EQ(f.pop_call("pop_handoff", {{"id", "7"}, {"html", "x"}, {"vault", false}}).kind,
            platform::Answer::Kind::rejection);
}

TEST(PopCommands, CloseHidesAndDestroysUnlessWarm) {
  WindowsFixture f;
  // The window is made straight on the headless platform, so no page or opening step takes part in
  // this test.
  ASSERT_TRUE(f.windows->create(platform::WindowLook{.label = "pop"}));
  ASSERT_TRUE(f.windows->show("pop"));
  EXPECT_EQ(f.pop_call("pop_close").text, "null");
  // Checked at once, without waiting: by the time the command has answered, the window is already
  // gone.
  EXPECT_FALSE(f.windows->window_exists("pop"));
  EXPECT_EQ(f.pop_call("pop_close").text, "null") << "no window: still null";

  GeneralSettingsPatch warm;
  warm.keep_pop_warm = true;
  f.set_general(warm);
  // The first half destroyed the window, so the warm case needs a new one.
  ASSERT_TRUE(f.windows->create(platform::WindowLook{.label = "pop"}));
  ASSERT_TRUE(f.windows->show("pop"));
  EXPECT_EQ(f.pop_call("pop_close").text, "null");
  EXPECT_TRUE(f.windows->window_exists("pop"));
  EXPECT_FALSE(f.shown("pop"));
}

TEST(PopCommands, WithoutTheStoreOrPopState) {
  WindowsFixture f;
  // The store is still there at this point. pop_opened checks for the store before the pop state,
  // so removing the store first would give no_store here and not internal.
  f.ctx->handle()->forget<PopState>();
  EXPECT_EQ(code_of(f.pop_call("pop_opened")), "internal");
  EXPECT_EQ(code_of(f.pop_call("pop_close")), "internal");
  f.ctx->set_app(nullptr);
  EXPECT_EQ(code_of(f.pop_call("pop_stack")), "no_store");
}

}  // namespace
}  // namespace quillory::desktop
