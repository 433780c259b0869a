// The yardstick of the start-up figure: a bare WebKitGTK window of the same
// size showing a page from disk, ending at its first paint (the first time
// the web view draws after the page's load is committed: the same moment
// the program ends at under QUILLORY_EXIT_AT_FIRST_PAINT=1). With --stay it
// prints "first paint" then and keeps the window open until it is ended:
// the memory figures' yardstick. It paints as the program's windows do,
// without WebKit's compositor, so both figures hold like against like.
// usage: bare-webview-window [--stay] PAGE.html
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string_view>

namespace {

bool committed = false;
bool stay = false;
bool painted = false;

void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_COMMITTED) committed = true;
}

gboolean on_draw(GtkWidget*, cairo_t*, gpointer) {
  if (!committed || painted) return FALSE;
  painted = true;
  if (!stay) {
    gtk_main_quit();
  } else {
    std::printf("first paint\n");
    std::fflush(stdout);
  }
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  stay = argc == 3 && std::string_view(argv[1]) == "--stay";
  if (argc != 2 && !stay) {
    std::fprintf(stderr, "usage: %s [--stay] PAGE.html\n", argv[0]);
    return 2;
  }
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  GFile* file = g_file_new_for_commandline_arg(argv[argc - 1]);
  gchar* uri = g_file_get_uri(file);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare view");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 1180, 760);
  GtkWidget* view = webkit_web_view_new();
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), nullptr);
  g_signal_connect_after(view, "draw", G_CALLBACK(on_draw), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  gtk_widget_show_all(window);
  gtk_main();
  g_free(uri);
  g_object_unref(file);
  return 0;
}
