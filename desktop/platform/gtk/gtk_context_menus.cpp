/*
 * Builds a GTK menu for each popup request, shows it at a point in a window and reports the choice
 * and the closing through callbacks. The request moves to the main thread, where one
 * heap-allocated OpenMenu serves as user data for the signal handlers. Once the menu is up, that
 * state belongs to the closing path: deactivation queues an idle call, which reports, destroys the
 * menu and frees the state.
 */
#include "desktop/platform/gtk/gtk_context_menus.h"

#include <algorithm>
#include <memory>
#include <string>

#include "desktop/platform/gtk/main_thread.h"

namespace quillory::platform::gtk {

namespace {

// What one shown menu needs until it closes.
struct OpenMenu {
  // Carries a reference of its own, so the pointer stays valid after gtk_widget_destroy until the
  // matching unref.
  GtkWidget* menu = nullptr;
  MenuChosen chosen;
  MenuClosed closed;
};

void item_activated(GtkMenuItem* item, gpointer data) {
  auto* open = static_cast<OpenMenu*>(data);
  const auto* id = static_cast<const std::string*>(g_object_get_data(G_OBJECT(item), "quillory-id"));
  if (id != nullptr && open->chosen) open->chosen(*id);
}

// A menu is deactivated before the chosen item is activated, so the closing
// waits for the loop's next idle turn.
gboolean finish_idle(gpointer data) {
  std::unique_ptr<OpenMenu> open(static_cast<OpenMenu*>(data));
  if (open->closed) open->closed(true);
  gtk_widget_destroy(open->menu);
  g_object_unref(open->menu);
  return G_SOURCE_REMOVE;
}

void deactivated(GtkMenuShell* shell, gpointer data) {
  // Disconnecting first lets one menu queue finish_idle only once; a second run would free the
  // same OpenMenu again.
  g_signal_handlers_disconnect_by_func(shell, reinterpret_cast<gpointer>(deactivated), data);
  g_idle_add(finish_idle, data);
}

GtkWidget* item_for(const MenuItem& entry) {
  GtkWidget* item = nullptr;
  switch (entry.kind) {
    case MenuItem::Kind::separator: return gtk_separator_menu_item_new();
    case MenuItem::Kind::check:
      item = gtk_check_menu_item_new_with_label(entry.text.c_str());
      // Setting the state can itself emit "activate", so it must happen before show connects
      // item_activated; otherwise a checked entry would report itself as chosen.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked ? TRUE : FALSE);
      break;
    case MenuItem::Kind::plain: item = gtk_menu_item_new_with_label(entry.text.c_str()); break;
  }
  // The item owns this copy of the id and deletes it when finalized, so it outlives the caller's
  // MenuPopup.
  g_object_set_data_full(G_OBJECT(item), "quillory-id", new std::string(entry.id),
                         [](gpointer p) { delete static_cast<std::string*>(p); });
  return item;
}

void show(GtkWindow* window, const MenuPopup& popup, std::unique_ptr<OpenMenu> open) {
  GtkWidget* menu = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
  open->menu = menu;
  for (const auto& entry : popup.items) {
    GtkWidget* item = item_for(entry);
    if (entry.kind != MenuItem::Kind::separator) g_signal_connect(item, "activate", G_CALLBACK(item_activated), open.get());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(window), nullptr);
  const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
  // Integer division rounds toward zero: at scale 2, x = 301 becomes 150.
  GdkRectangle at{popup.x / scale, popup.y / scale, 1, 1};
  g_signal_connect(menu, "deactivate", G_CALLBACK(deactivated), open.get());
  GdkEvent* trigger = gtk_get_current_event();
  gtk_menu_popup_at_rect(GTK_MENU(menu), gtk_widget_get_window(GTK_WIDGET(window)), &at, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, trigger);
  if (trigger != nullptr) gdk_event_free(trigger);
  if (gtk_widget_get_visible(menu) == FALSE) {
    // Not shown (no grab): no deactivation will come.
    g_signal_handlers_disconnect_by_func(menu, reinterpret_cast<gpointer>(deactivated), open.get());
    if (open->closed) open->closed(false);
    gtk_widget_destroy(menu);
    g_object_unref(menu);
    return;
  }
  (void)open.release();  // finish_idle owns it from now on
}

}  // namespace

void GtkContextMenus::popup(MenuPopup menu, MenuChosen chosen, MenuClosed closed) {
  run_on_main([window_of = window_of_, menu = std::move(menu), chosen = std::move(chosen),
               closed = std::move(closed)]() mutable {
    GtkWindow* window = window_of ? window_of(menu.window) : nullptr;
    // An unrealized window has no GdkWindow to place the menu against, so it is treated like a
    // missing one.
    if (window == nullptr || gtk_widget_get_window(GTK_WIDGET(window)) == nullptr) {
      if (closed) closed(false);
      return;
    }
    show(window, menu, std::make_unique<OpenMenu>(OpenMenu{nullptr, std::move(chosen), std::move(closed)}));
  });
}

}  // namespace quillory::platform::gtk
