#include "desktop/platform/gtk/tray_indicator.h"

#include <gtk/gtk.h>

#include <utility>

// The status icon is GTK's XEmbed tray icon, which GTK marks deprecated.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace quillory::platform::gtk {

namespace {

// The library's own status icon is given a name once it is made, and GTK
// renames the tray window it has already shown then, which an XEmbed tray
// that has embedded it answers with a Gdk-CRITICAL at every start. The name
// only orders icons in some trays, so ours goes without one.
struct TrayIndicator {
  AppIndicator parent;
};
struct TrayIndicatorClass {
  AppIndicatorClass parent_class;
};

G_DEFINE_TYPE(TrayIndicator, tray_indicator, APP_INDICATOR_TYPE)

constexpr const char* kClickKey = "quillory-click";

void show_menu(AppIndicator* indicator) {
  if (GtkMenu* menu = app_indicator_get_menu(indicator)) gtk_menu_popup_at_pointer(menu, nullptr);
}

void on_popup_menu(GtkStatusIcon*, guint, guint, gpointer indicator) { show_menu(APP_INDICATOR(indicator)); }

// The left button's release is the icon's click (its press opens nothing: no
// handler hears the status icon's "activate"); a middle click does what the
// indicator's secondary target does.
gboolean on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer indicator) {
  if (event->button == 1) {
    auto* click = static_cast<TrayClickHandler*>(g_object_get_data(G_OBJECT(indicator), kClickKey));
    if (click != nullptr && *click) (*click)(TrayClick{TrayClick::Button::left, true, false});
    return TRUE;
  }
  if (event->button != 2) return FALSE;
  GtkWidget* target = app_indicator_get_secondary_activate_target(APP_INDICATOR(indicator));
  if (target == nullptr || !GTK_IS_MENU_ITEM(target)) return FALSE;
  gtk_menu_item_activate(GTK_MENU_ITEM(target));
  return TRUE;
}

GtkStatusIcon* make_status_icon(AppIndicator* indicator) {
  GtkStatusIcon* icon = gtk_status_icon_new();
  if (const gchar* name = app_indicator_get_icon(indicator)) gtk_status_icon_set_from_icon_name(icon, name);
  if (const gchar* title = app_indicator_get_title(indicator)) {
    gtk_status_icon_set_title(icon, title);
    gtk_status_icon_set_tooltip_text(icon, title);
  }
  g_signal_connect(icon, "popup-menu", G_CALLBACK(on_popup_menu), indicator);
  g_signal_connect(icon, "button-release-event", G_CALLBACK(on_button_release), indicator);
  gtk_status_icon_set_visible(icon, app_indicator_get_status(indicator) != APP_INDICATOR_STATUS_PASSIVE);
  return icon;
}

// The library hands the icon back here when a StatusNotifier host comes, or
// when the indicator goes.
void drop_status_icon(AppIndicator*, GtkStatusIcon* icon) {
  gtk_status_icon_set_visible(icon, FALSE);
  g_object_unref(icon);
}

void tray_indicator_class_init(TrayIndicatorClass* klass) {
  klass->parent_class.fallback = make_status_icon;
  klass->parent_class.unfallback = drop_status_icon;
}

void tray_indicator_init(TrayIndicator*) {}

}  // namespace

AppIndicator* tray_indicator_new(const char* id, const char* icon_name, TrayClickHandler on_click) {
  AppIndicator* indicator = APP_INDICATOR(g_object_new(tray_indicator_get_type(), "id", id, "category",
                                                       "ApplicationStatus", "icon-name", icon_name, nullptr));
  g_object_set_data_full(G_OBJECT(indicator), kClickKey, new TrayClickHandler(std::move(on_click)),
                         [](gpointer p) { delete static_cast<TrayClickHandler*>(p); });
  return indicator;
}

}  // namespace quillory::platform::gtk

#pragma GCC diagnostic pop
