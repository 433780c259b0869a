/*
 * Builds the entries of a stack's context menu and turns a chosen entry back into an event for the
 * main window. The two halves share no state: the action and the stack id travel inside the
 * entry's id and are split apart again when it is chosen. cmd_stack_menu checks the stack id
 * before it asks for the entries.
 */
#include "desktop/commands/stack_menu.h"

#include <algorithm>
#include <string>

#include "core/json/json_writer.h"
#include "desktop/payloads/answers/event_payloads.h"

namespace quillory::desktop {

namespace {

constexpr std::string_view kPrefix = "stack-menu:";

// Spelled out because std::isalnum depends on the locale and is undefined for negative char
// values.
bool ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string item_id(std::string_view action, std::string_view stack_id) {
  std::string id(kPrefix);
  id.append(action).append(":").append(stack_id);
  return id;
}

}  // namespace

// A colon cannot pass, so a stack id never adds a separator to an entry's id.
bool stack_menu_id_allowed(std::string_view stack_id) {
  if (stack_id.empty() || stack_id.size() > 64) return false;
  for (char c : stack_id) {
    if (!ascii_alnum(c)) return false;
  }
  return true;
}

std::vector<platform::MenuItem> stack_menu_items(std::string_view stack_id, bool claude) {
  using Kind = platform::MenuItem::Kind;
  return {
      {Kind::plain, item_id("export", stack_id), "Export\u2026", false},
      {Kind::plain, item_id("settings", stack_id), "Stack settings\u2026", false},
      {Kind::check, item_id(claude ? "claude-off" : "claude-on", stack_id), "Visible to Claude", claude},
      {Kind::separator, "", "", false},
      {Kind::plain, item_id("archive", stack_id), "Archive stack", false},
  };
}

void stack_menu_on_item(platform::EventTarget& target, std::string_view item_id) {
  if (!item_id.starts_with(kPrefix)) return;
  const std::string_view rest = item_id.substr(kPrefix.size());
  // For "stack-menu:archive:01HS" the rest is "archive:01HS": the colon is at 7, the action is
  // "archive" and the stack id starts at 8.
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view action = rest.substr(0, colon);
  // Must name every action stack_menu_items builds; a choice not listed here is dropped without a
  // word.
  constexpr std::string_view kActions[] = {"export", "settings", "archive", "claude-on", "claude-off"};
  if (std::find(std::begin(kActions), std::end(kActions), action) == std::end(kActions)) return;
  const StackMenuChoice choice{std::string(action), std::string(rest.substr(colon + 1))};
  target.emit_to("main", "stack-menu", json_to_string(choice));
}

}  // namespace quillory::desktop
