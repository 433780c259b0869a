/*
 * Fills WebKit's context menu with entries that a host delivers asynchronously, by staying inside
 * the signal handler and turning the main loop until they arrive. A right click in an editable
 * place takes a number from latest_wait, and append then turns the entries into items, calling
 * itself for submenus. Each command item carries its own Choice, so activating it needs nothing
 * from the handler that built it. The counters are plain globals because all of this runs on one
 * thread.
 */
#include "desktop/platform/gtk/gtk_editor_menu.h"

#include <chrono>
#include <cstdint>
#include <thread>

namespace quillory::platform::gtk {

namespace {

struct Attached {
  std::string label;
  std::shared_ptr<EditorMenuHost> host;
};

// The host is held weakly: a menu item that outlives it does nothing when activated.
struct Choice {
  std::weak_ptr<EditorMenuHost> host;
  std::string label;
  std::string id;
};

// Which right click waits now; a newer one ends the older waits.
std::uint64_t latest_wait = 0;
// Counts up across menus, so action names stay distinct: "quillory-item-1", "quillory-item-2".
std::uint64_t action_names = 0;

void on_action(GSimpleAction*, GVariant*, gpointer data) {
  const auto* choice = static_cast<const Choice*>(data);
  if (auto host = choice->host.lock()) host->chosen(choice->label, choice->id);
}

WebKitContextMenuItem* action_item(const MenuEntry& entry, const Attached& attached) {
  const std::string name = "quillory-item-" + std::to_string(++action_names);
  GSimpleAction* action = entry.kind == MenuEntry::Kind::check
                              ? g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(entry.checked))
                              : g_simple_action_new(name.c_str(), nullptr);
  g_signal_connect_data(action, "activate", G_CALLBACK(on_action), new Choice{attached.host, attached.label, entry.id},
                        [](gpointer p, GClosure*) { delete static_cast<Choice*>(p); }, GConnectFlags(0));
  WebKitContextMenuItem* item = webkit_context_menu_item_new_from_gaction(G_ACTION(action), entry.label.c_str(), nullptr);
  g_object_unref(action);
  return item;
}

void append(WebKitContextMenu* menu, const std::vector<MenuEntry>& entries, const Attached& attached) {
  for (const auto& entry : entries) {
    switch (entry.kind) {
      case MenuEntry::Kind::separator: webkit_context_menu_append(menu, webkit_context_menu_item_new_separator()); break;
      case MenuEntry::Kind::command:
      case MenuEntry::Kind::check: webkit_context_menu_append(menu, action_item(entry, attached)); break;
      case MenuEntry::Kind::submenu: {
        WebKitContextMenu* sub = webkit_context_menu_new();
        append(sub, entry.children, attached);
        webkit_context_menu_append(menu, webkit_context_menu_item_new_with_submenu(entry.label.c_str(), sub));
        g_object_unref(sub);
        break;
      }
    }
  }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer data) {
  const auto* attached = static_cast<const Attached*>(data);
  if (hit == nullptr || webkit_hit_test_result_context_is_editable(hit) == FALSE) return FALSE;
  const std::uint64_t mine = ++latest_wait;
  const auto id = attached->host->request(attached->label);
  if (!id) return FALSE;
  // Work run by the loop below could otherwise release the menu while it is still to be filled.
  g_object_ref(menu);
  // WebKitGTK cannot hold a menu back, so the wait runs the loop here: the
  // request event, the page's answer and any other work go on meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + kEditorMenuWait;
  std::optional<std::vector<MenuEntry>> entries;
  // If click 1 waits and the loop dispatches click 2, latest_wait becomes 2; click 2 is handled
  // inside this iteration, and click 1 then stops.
  while (latest_wait == mine && std::chrono::steady_clock::now() < deadline) {
    entries = attached->host->answered(*id);
    if (entries) break;
    // The iteration does not block, so the deadline is checked even when nothing happens; the
    // short sleep keeps an idle wait from spinning.
    if (g_main_context_iteration(nullptr, FALSE) == FALSE) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (entries && latest_wait == mine) {
    append(menu, *entries, *attached);
  } else if (!entries) {
    // Reached on a timeout and when a newer click took over: this request will not be polled
    // again.
    attached->host->abandon(*id);
  }
  g_object_unref(menu);
  // FALSE lets WebKit show the menu, with the entries or without them.
  return FALSE;
}

}  // namespace

void editor_menu_attach(WebKitWebView* view, std::string label, std::shared_ptr<EditorMenuHost> host) {
  if (view == nullptr || !host) return;
  g_signal_connect_data(view, "context-menu", G_CALLBACK(on_context_menu), new Attached{std::move(label), std::move(host)},
                        [](gpointer p, GClosure*) { delete static_cast<Attached*>(p); }, GConnectFlags(0));
}

}  // namespace quillory::platform::gtk
