/*
 * Holds back a view's tooltips from a button or key press until the pointer leaves the spot it had
 * then. The four handlers share one Quiet per view: presses set it, motion clears it and the
 * tooltip query reads it.
 */
#include "desktop/platform/gtk/press_tooltips.h"

namespace quillory::platform::gtk {

namespace {

struct Quiet {
  bool on = false;
  // Where the pointer was at the press, on the screen.
  int x = 0;
  int y = 0;
};

void hush(GtkWidget* widget, Quiet* quiet) {
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  quiet->on = true;
  gdk_device_get_position(pointer, nullptr, &quiet->x, &quiet->y);
}

gboolean on_button(GtkWidget* widget, GdkEventButton*, gpointer data) {
  hush(widget, static_cast<Quiet*>(data));
  // FALSE lets the press travel on to the view.
  return FALSE;
}

gboolean on_key(GtkWidget* widget, GdkEventKey*, gpointer data) {
  hush(widget, static_cast<Quiet*>(data));
  return FALSE;
}

gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  auto* quiet = static_cast<Quiet*>(data);
  // Compared in whole pixels: after a press at 100, 200, motion to 100.6, 200.3 keeps the quiet.
  if (static_cast<int>(event->x_root) != quiet->x || static_cast<int>(event->y_root) != quiet->y) quiet->on = false;
  return FALSE;
}

gboolean on_query(GtkWidget* widget, gint, gint, gboolean, GtkTooltip*, gpointer data) {
  if (!static_cast<Quiet*>(data)->on) return FALSE;
  // The view's own answer would be the title it last heard of.
  g_signal_stop_emission_by_name(widget, "query-tooltip");
  return FALSE;
}

}  // namespace

void tooltips_quiet_after_press(WebKitWebView* view) {
  // The view owns this through its object data. Call once per view: a second call would delete the
  // Quiet the first handlers still use.
  auto* quiet = new Quiet();
  g_object_set_data_full(G_OBJECT(view), "quillory-quiet-tooltips", quiet,
                         [](gpointer data) { delete static_cast<Quiet*>(data); });
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button), quiet);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key), quiet);
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), quiet);
  g_signal_connect(view, "query-tooltip", G_CALLBACK(on_query), quiet);
}

}  // namespace quillory::platform::gtk
