/*
 * Turns the page's editor state into menu entries and carries each right click through its wait.
 * request() stores a pending record and emits its id; complete() fills the record in, answered()
 * hands the entries over and erases it, and abandon() erases it early. The ids built here are the
 * ones editor_menu_is_app_item() accepts, and chosen() passes on no others.
 */
#include "desktop/editor_menu/editor_menu.h"

#include <array>
#include <utility>

#include "core/json/json_writer.h"
#include "desktop/payloads/answers/event_payloads.h"

namespace quillory::desktop {

namespace {

using platform::MenuEntry;
using Kind = MenuEntry::Kind;

struct Style {
  std::string_view id;
  std::string_view label;
};

// Both style tables begin with "default", so "list:default" is the same id for bullets and
// numbers; the page has to know which list it is in.
constexpr std::array<Style, 4> kBulletStyles{{
    {"default", "Round bullets \u2022"},
    {"list-dash", "Dash bullets -"},
    {"list-triangle", "Triangle bullets \u2023"},
    {"list-flower", "Flower bullets \u2055"},
}};
constexpr std::array<Style, 4> kNumberStyles{{
    {"default", "Numbers 1, 2, 3"},
    {"list-roman", "Roman numbers I, II, III"},
    {"list-upper", "Capital letters A, B, C"},
    {"list-lower", "Letters a, b, c"},
}};
// Must name each action table_menu() offers: chosen() silently drops an id that is missing here.
constexpr std::array<std::string_view, 10> kTableActions{
    "row-above", "row-below", "column-left", "column-right", "header-row",
    "merge",     "split",     "delete-row",  "delete-column", "delete"};

MenuEntry command(std::string id, std::string label) { return {Kind::command, std::move(id), std::move(label), false, {}}; }

MenuEntry list_menu(ListKind kind) {
  MenuEntry menu{Kind::submenu, "", "List style", false, {}};
  for (const auto& s : kind == ListKind::bullet ? kBulletStyles : kNumberStyles) {
    menu.children.push_back(command("list:" + std::string(s.id), std::string(s.label)));
  }
  return menu;
}

MenuEntry table_menu(const TableMenuState& t) {
  auto item = [](std::string_view action, std::string_view label) {
    return command("table:" + std::string(action), std::string(label));
  };
  // Three groups: inserting, header and cells, deleting. Separators go only between groups that
  // have entries, so a table that allows just merging gives merge, separator, delete.
  std::vector<std::vector<MenuEntry>> groups(3);
  if (t.can_insert_row_above) groups[0].push_back(item("row-above", "Insert row above"));
  if (t.can_insert_row_below) groups[0].push_back(item("row-below", "Insert row below"));
  if (t.can_insert_column_left) groups[0].push_back(item("column-left", "Insert column left"));
  if (t.can_insert_column_right) groups[0].push_back(item("column-right", "Insert column right"));
  // The optional's presence decides whether the entry shows, its value whether it is checked.
  if (t.header_row) groups[1].push_back({Kind::check, "table:header-row", "Header row", *t.header_row, {}});
  if (t.can_merge) groups[1].push_back(item("merge", "Merge cells"));
  if (t.can_split) groups[1].push_back(item("split", "Split cell"));
  if (t.can_delete_row) groups[2].push_back(item("delete-row", "Delete row"));
  if (t.can_delete_column) groups[2].push_back(item("delete-column", "Delete column"));
  // Added without a condition, so the submenu is never empty.
  groups[2].push_back(item("delete", "Delete table"));
  MenuEntry menu{Kind::submenu, "", "Table", false, {}};
  for (auto& group : groups) {
    if (group.empty()) continue;
    if (!menu.children.empty()) menu.children.push_back({Kind::separator, "", "", false, {}});
    for (auto& e : group) menu.children.push_back(std::move(e));
  }
  return menu;
}

}  // namespace

std::vector<MenuEntry> editor_menu_entries(const EditorMenuState& state) {
  std::vector<MenuEntry> out;
  if (state.finish) out.push_back(command("finish", "Done editing (Ctrl+Enter)"));
  if (state.line_numbers) {
    out.push_back(command("line-numbers", *state.line_numbers ? "Hide line numbers" : "Show line numbers"));
  }
  if (state.list) out.push_back(list_menu(*state.list));
  if (state.table) out.push_back(table_menu(*state.table));
  // Sets the entries off from whatever the menu holds before them; with no entries there is no
  // stray separator either.
  if (!out.empty()) out.insert(out.begin(), MenuEntry{Kind::separator, "", "", false, {}});
  return out;
}

bool editor_menu_is_app_item(std::string_view id) {
  if (id == "finish" || id == "line-numbers") return true;
  if (id.starts_with("list:")) {
    const auto style = id.substr(5);
    // The list kind is unknown here, so a style from either table passes.
    for (const auto& styles : {kBulletStyles, kNumberStyles}) {
      for (const auto& s : styles) {
        if (s.id == style) return true;
      }
    }
    return false;
  }
  if (id.starts_with("table:")) {
    const auto action = id.substr(6);
    for (auto a : kTableActions) {
      if (a == action) return true;
    }
  }
  return false;
}

std::optional<std::uint32_t> EditorMenuBroker::request(std::string_view window) {
  // With the target gone, no id is used up and nothing is left pending.
  auto target = target_.lock();
  if (!target) return std::nullopt;
  // After 4294967295 the counter wraps to 0 and is moved on to 1.
  if (++last_id_ == 0) last_id_ = 1;
  const std::uint32_t id = last_id_;
  // Stored before the event goes out, so an answer that arrives during emit_to already finds its
  // request.
  pending_[id] = Pending{std::string(window), std::nullopt};
  target->emit_to(window, "editor-menu-request", json_to_string(EditorMenuRequest{id}));
  return id;
}

std::optional<std::vector<platform::MenuEntry>> EditorMenuBroker::answered(std::uint32_t id) {
  auto it = pending_.find(id);
  // An unknown id and one still waiting look the same to the caller: no value.
  if (it == pending_.end() || !it->second.entries) return std::nullopt;
  auto entries = std::move(*it->second.entries);
  pending_.erase(it);
  return entries;
}

void EditorMenuBroker::abandon(std::uint32_t id) { pending_.erase(id); }

void EditorMenuBroker::complete(std::uint32_t id, std::optional<std::string> window,
                                std::optional<EditorMenuState> state) {
  auto it = pending_.find(id);
  // The first accepted answer stands; a later one cannot replace it.
  if (it == pending_.end() || it->second.entries) return;
  // A foreign answer leaves the request waiting for its own window.
  if (window && *window != it->second.window) return;
  // No state still counts as answered, with an empty list, so answered() stops returning nullopt.
  it->second.entries = state ? editor_menu_entries(*state) : std::vector<platform::MenuEntry>{};
}

bool EditorMenuBroker::post_complete(std::uint32_t id, std::string window, std::optional<EditorMenuState> state) {
  if (!post_) return false;
  // The queued work holds only a weak reference, so it does nothing if the broker is gone by then.
  // A true result means the work was posted, not that the answer was accepted.
  return post_([weak = weak_from_this(), id, window = std::move(window), state = std::move(state)]() mutable {
    if (auto self = weak.lock()) self->complete(id, std::move(window), std::move(state));
  });
}

void EditorMenuBroker::chosen(std::string_view window, std::string_view item_id) {
  if (!editor_menu_is_app_item(item_id)) return;
  if (auto target = target_.lock()) {
    target->emit_to(window, "editor-menu-choice", json_to_string(EditorMenuChoice{std::string(item_id)}));
  }
}

}  // namespace quillory::desktop
