// The editor menu's entries for the page's states, and the broker's rules for
// whose answer counts and when.
#include "desktop/editor_menu/editor_menu.h"

#include <gtest/gtest.h>

#include "desktop/platform/headless/headless_shell.h"

namespace quillory::desktop {
namespace {

using platform::MenuEntry;
using Kind = MenuEntry::Kind;

// Entries written compactly: "-" a separator, "[x] label" a checked check
// entry, "label>" a submenu followed by its children indented one level.
void flatten(const std::vector<MenuEntry>& entries, const std::string& indent, std::vector<std::string>& out) {
  // Separators and submenus are written without their ids, so these tests compare ids only for
  // command and check entries.
  for (const auto& e : entries) {
    switch (e.kind) {
      case Kind::separator: out.push_back(indent + "-"); break;
      case Kind::command: out.push_back(indent + e.id + " " + e.label); break;
      case Kind::check: out.push_back(indent + (e.checked ? "[x] " : "[ ] ") + e.id + " " + e.label); break;
      case Kind::submenu:
        out.push_back(indent + e.label + ">");
        flatten(e.children, indent + "  ", out);
        break;
    }
  }
}
std::vector<std::string> shape(const EditorMenuState& s) {
  std::vector<std::string> out;
  flatten(editor_menu_entries(s), "", out);
  return out;
}

TEST(EditorMenuEntries, FollowTheEditorState) {
  TableMenuState only_merge;
  only_merge.can_merge = true;
  // Positional values switch every entry on; header_row becomes a present true, hence the "[x]"
  // expected below.
  TableMenuState everything{true, true, true, true, true, true, true, true, true};
  TableMenuState header_off;
  // Present but false, unlike the default, which leaves the header entry out altogether.
  header_off.header_row = false;
  // States are positional: finish, line numbers, list, table. For line numbers, false offers
  // "Show", true offers "Hide" and nullopt offers nothing.
  const struct {
    std::string name;
    EditorMenuState state;
    std::vector<std::string> want;
  } cases[] = {
      {"nothing to offer", {false, std::nullopt, std::nullopt, std::nullopt}, {}},
      {"finish, line numbers hidden, a numbered list",
       {true, false, ListKind::number, std::nullopt},
       {"-", "finish Done editing (Ctrl+Enter)", "line-numbers Show line numbers", "List style>",
        "  list:default Numbers 1, 2, 3", "  list:list-roman Roman numbers I, II, III",
        "  list:list-upper Capital letters A, B, C", "  list:list-lower Letters a, b, c"}},
      {"bullets with line numbers shown",
       {false, true, ListKind::bullet, std::nullopt},
       {"-", "line-numbers Hide line numbers", "List style>", "  list:default Round bullets \u2022",
        "  list:list-dash Dash bullets -", "  list:list-triangle Triangle bullets \u2023",
        "  list:list-flower Flower bullets \u2055"}},
      {"a table allowing nothing", {false, std::nullopt, std::nullopt, TableMenuState{}},
       {"-", "Table>", "  table:delete Delete table"}},
      {"a table allowing merging only", {false, std::nullopt, std::nullopt, only_merge},
       {"-", "Table>", "  table:merge Merge cells", "  -", "  table:delete Delete table"}},
      {"a header row that is off", {false, std::nullopt, std::nullopt, header_off},
       {"-", "Table>", "  [ ] table:header-row Header row", "  -", "  table:delete Delete table"}},
      {"a table allowing everything", {false, std::nullopt, std::nullopt, everything},
       {"-", "Table>", "  table:row-above Insert row above", "  table:row-below Insert row below",
        "  table:column-left Insert column left", "  table:column-right Insert column right", "  -",
        "  [x] table:header-row Header row", "  table:merge Merge cells", "  table:split Split cell", "  -",
        "  table:delete-row Delete row", "  table:delete-column Delete column", "  table:delete Delete table"}},
  };
  // EXPECT lets the remaining cases run after a failure, and the name tells which one failed.
  for (const auto& c : cases) EXPECT_EQ(shape(c.state), c.want) << c.name;
}

TEST(EditorMenuEntries, AppItemIdsAreExactlyTheProgramsOwn) {
  // Covers the two plain ids and both prefixes, with styles and actions from the first and last
  // places of their tables.
  for (std::string_view id : {"finish", "line-numbers", "list:default", "list:list-lower", "table:row-above",
                              "table:delete", "table:header-row"}) {
    EXPECT_TRUE(editor_menu_is_app_item(id)) << id;
  }
  // Near misses: wrong case, a trailing blank, a style without its prefix, a prefix with nothing
  // after it, and a known style with one more character. Matching must be exact, not by prefix.
  for (std::string_view id : {"", "Finish", "list-flower", "finish ", "list:", "list:list-dash2", "table:", "table:drop",
                              "stack-menu:export:01S", "paste"}) {
    EXPECT_FALSE(editor_menu_is_app_item(id)) << id;
  }
}

struct BrokerFixture {
  // The fixture keeps the shell alive, as the broker holds it only weakly. It is declared before
  // the broker, whose initializer reads it.
  std::shared_ptr<platform::HeadlessShell> shell = std::make_shared<platform::HeadlessShell>();
  // Must be owned by a shared_ptr: post_complete() uses weak_from_this(), which would otherwise
  // give an empty pointer and the work would do nothing.
  std::shared_ptr<EditorMenuBroker> broker = std::make_shared<EditorMenuBroker>(
      shell, [](std::function<void()> work) {
        // Runs the work at once instead of queueing it, so the effect of post_complete() is
        // visible on the next line.
        work();
        return true;
      });
};

TEST(EditorMenuBroker, TakesOnlyTheAnswerOfTheRightClicksWindowWhileItWaits) {
  BrokerFixture f;
  const auto first = f.broker->request("main");
  // Fatal on failure, because the id is dereferenced further down.
  ASSERT_EQ(first, 1u);
  ASSERT_EQ(f.shell->events("main").size(), 1u);
  EXPECT_EQ(f.shell->events("main")[0].name, "editor-menu-request");
  EXPECT_EQ(f.shell->events("main")[0].payload, R"({"requestId":1})");
  // The request event goes only to the window that was clicked.
  EXPECT_TRUE(f.shell->events("pop").empty());

  // The other window's answer is ignored; the right one is taken once.
  EXPECT_TRUE(f.broker->post_complete(*first, "pop", EditorMenuState{true, {}, {}, {}}));
  // The post above succeeded, yet complete() ignored the answer because "pop" is not the window
  // stored with the request.
  EXPECT_FALSE(f.broker->answered(*first).has_value());
  EXPECT_TRUE(f.broker->post_complete(*first, "main", EditorMenuState{true, {}, {}, {}}));
  auto entries = f.broker->answered(*first);
  ASSERT_TRUE(entries.has_value());
  // The leading separator and "finish"; the empty optionals add nothing.
  EXPECT_EQ(entries->size(), 2u);
  // The first read erased the request, so the same id now finds nothing.
  EXPECT_FALSE(f.broker->answered(*first).has_value());

  // An abandoned request takes no late answer; no state opens the menu bare.
  const auto second = f.broker->request("main");
  EXPECT_EQ(second, 2u);
  f.broker->abandon(*second);
  // Still true, since the result only reports the posting; complete() then finds no pending
  // request.
  EXPECT_TRUE(f.broker->post_complete(*second, "main", EditorMenuState{true, {}, {}, {}}));
  EXPECT_FALSE(f.broker->answered(*second).has_value());
  const auto third = f.broker->request("pop");
  EXPECT_TRUE(f.broker->post_complete(*third, "pop", std::nullopt));
  // An empty list, not a missing value: the wait is over and there is nothing to add.
  EXPECT_EQ(f.broker->answered(*third), std::vector<MenuEntry>{});
}

TEST(EditorMenuBroker, SendsOnlyTheProgramsChoicesToTheirWindow) {
  BrokerFixture f;
  // No request comes first, because chosen() checks only the item id and needs nothing pending.
  f.broker->chosen("pop", "table:row-above");
  f.broker->chosen("pop", "copy");
  f.broker->chosen("main", "stack-menu:export:01S");
  // Of the two choices sent to "pop", "copy" is filtered out. The count is asserted before element
  // 0 is read.
  ASSERT_EQ(f.shell->events("pop").size(), 1u);
  EXPECT_EQ(f.shell->events("pop")[0].name, "editor-menu-choice");
  EXPECT_EQ(f.shell->events("pop")[0].payload, R"({"action":"table:row-above"})");
  // The "stack-menu:" id is not one of the editor menu's own, so its window hears nothing.
  EXPECT_TRUE(f.shell->events("main").empty());
}

TEST(EditorMenuBroker, AnUnpostableAnswerIsRefused) {
  auto shell = std::make_shared<platform::HeadlessShell>();
  auto broker = std::make_shared<EditorMenuBroker>(shell, [](std::function<void()>) { return false; });
  // Id 1 was never requested, which does not matter here: the false comes straight from the post
  // function, before any lookup.
  EXPECT_FALSE(broker->post_complete(1, "main", std::nullopt));
}

}  // namespace
}  // namespace quillory::desktop
