// The page's answer to an editor right click through the command path, and
// the stack menu's handler for ids that are not its own.
#include <gtest/gtest.h>

#include "desktop/commands/commands_test_support.h"
#include "desktop/commands/stack_menu.h"
#include "desktop/editor_menu/editor_menu.h"

namespace quillory::desktop {
namespace {

// The poster runs its work at once on the calling thread and reports success, so a posted answer
// has been handled by the time the command returns and no loop has to be pumped.
struct EditorMenuFixture : CommandFixture {
  std::shared_ptr<EditorMenuBroker> broker = std::make_shared<EditorMenuBroker>(shell, [](std::function<void()> work) {
    work();
    return true;
  });
  EditorMenuFixture() { ctx->handle()->manage(broker); }
};

TEST(EditorMenuState, TheAnswerReachesTheWaitingMenu) {
  EditorMenuFixture f;
  // The request is made for "main" because the fixture's calls come from that window, and the
  // handler passes the calling window on with the id.
  const auto id = f.broker->request("main");
  ASSERT_TRUE(id.has_value());
  const nlohmann::json state = {{"finish", true}, {"lineNumbers", nullptr}, {"list", "bullet"}, {"table", nullptr}};
  EXPECT_EQ(f.ok("editor_menu_state", {{"requestId", *id}, {"state", state}}), nullptr);
  auto entries = f.broker->answered(*id);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 3u);  // separator, finish, the list submenu
  EXPECT_EQ((*entries)[2].label, "List style");
  // A late answer still answers null.
  EXPECT_EQ(f.ok("editor_menu_state", {{"requestId", *id}, {"state", state}}), nullptr);
}

TEST(EditorMenuState, BadStatesAreArgumentErrorsAndTheMenuStaysBare) {
  EditorMenuFixture f;
  const auto id = f.broker->request("main");
  const nlohmann::json table_without_split = {{"canInsertRowAbove", true}, {"canInsertRowBelow", true},
                                              {"canInsertColumnLeft", true}, {"canInsertColumnRight", true},
                                              {"canMerge", true}, {"canDeleteRow", true}, {"canDeleteColumn", true}};
  // In order: the finish flag is missing, the table lacks its split flag, finish is a string
  // instead of a boolean, and the list kind is unknown.
  for (const nlohmann::json& state : {nlohmann::json{{"lineNumbers", true}},
                                      nlohmann::json{{"finish", true}, {"table", table_without_split}},
                                      nlohmann::json{{"finish", "yes"}}, nlohmann::json{{"finish", true}, {"list", "roman"}}}) {
    EXPECT_NE(f.rejection("editor_menu_state", {{"requestId", *id}, {"state", state}}), "") << state.dump();
  }
  // The id is read as an unsigned 32-bit number, so -1 is rejected before the broker is looked up.
  EXPECT_NE(f.rejection("editor_menu_state", {{"requestId", -1}, {"state", nullptr}}), "");
  EXPECT_FALSE(f.broker->answered(*id).has_value());
}

// The plain fixture never registers a broker, so the lookup comes back empty and the handler
// answers an internal error whatever the id.
TEST(EditorMenuState, WithoutTheMenuHookTheAnswerCannotBePosted) {
  CommandFixture f;
  EXPECT_EQ(f.error_code("editor_menu_state", {{"requestId", 1}, {"state", nullptr}}), "internal");
}

// An id needs the exact prefix, a known action and a second colon. "stack-menu:export" lacks that
// colon, and "Export" fails because case matters.
TEST(StackMenu, IgnoresIdsThatAreNotItsOwn) {
  platform::HeadlessShell shell;
  for (std::string_view id : {"stack-menu:delete:01S", "stack-menu:export", "tray:open", "stack-menu", "export:01S",
                              "stack-menu:Export:01S"}) {
    stack_menu_on_item(shell, id);
  }
  EXPECT_TRUE(shell.events("main").empty());
  // An empty stack id is passed on as it stands; the handler does not check it.
  stack_menu_on_item(shell, "stack-menu:archive:");
  ASSERT_EQ(shell.events("main").size(), 1u);
  EXPECT_EQ(shell.events("main")[0].payload, R"({"action":"archive","stackId":""})");
}

}  // namespace
}  // namespace quillory::desktop
