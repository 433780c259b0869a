// A stack's context menu: its entries and what a chosen entry sends.
//
//   auto items = stack_menu_items("01HS...", /*claude=*/true);
//   menus.popup({"main", items, x, y}, [target](std::string_view id) { stack_menu_on_item(*target, id); });
//
// Entries, in order: "Export…", "Stack settings…", the check entry "Visible
// to Claude" (checked while the stack is visible; its action names the change
// a choice asks for, claude-off or claude-on), a separator, "Archive stack".
// An entry's id is "stack-menu:<action>:<stack id>"; the id alone tells the
// choice. A choice reaches the main window as "stack-menu" {action, stackId};
// the menu itself changes nothing.
//
// Threads: pure functions; stack_menu_on_item may run on any thread.
#pragma once

#include <string_view>
#include <vector>

#include "desktop/platform/context_menu.h"
#include "desktop/platform/shell.h"

namespace quillory::desktop {

// 1 to 64 characters, each an ASCII letter or digit.
[[nodiscard]] bool stack_menu_id_allowed(std::string_view stack_id);

[[nodiscard]] std::vector<platform::MenuItem> stack_menu_items(std::string_view stack_id, bool claude);

// Sends "stack-menu" to the main window for an id of stack_menu_items; any
// other id is ignored.
void stack_menu_on_item(platform::EventTarget& target, std::string_view item_id);

}  // namespace quillory::desktop
