// The yardstick of the start-up figure: a bare WebKitGTK window of the same
// size showing a page from disk, ending at its first paint (the first time
// the web view draws after the page's load is committed: the same moment
// the program ends at under QUILLORY_EXIT_AT_FIRST_PAINT=1). With --stay it
// prints "first paint" then and keeps the window open until it is ended:
// the memory figures' yardstick. With --close it closes the window there
// (the web view and its page go with it), stays running as a program hidden
// in the tray does, and after TRAY_MEMORY_HIDDEN seconds (30) prints the PSS
// of itself and its web engine processes and ends: the floor of the tray
// memory figure, what any WebKitGTK program holds with its window closed. It
// paints as the program's windows do,
// without WebKit's compositor, so both figures hold like against like.
// usage: bare-webview-window [--stay|--close] PAGE.html
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string_view>

#include <unistd.h>

#include "bench/process_pss.h"

namespace {

bool committed = false;
bool stay = false;
bool close_after = false;
bool painted = false;
GtkWidget* window = nullptr;
double hidden_s = 0;  // read when the window closes

void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_COMMITTED) committed = true;
}

gboolean on_draw(GtkWidget*, cairo_t*, gpointer) {
  if (!committed || painted) return FALSE;
  painted = true;
  if (close_after) {
    // Later, not inside the view's own draw.
    g_idle_add(
        [](gpointer) -> gboolean {
          gtk_widget_destroy(window);
          hidden_s = quillory::bench::tray_memory_hidden_s();
          g_timeout_add(
              static_cast<guint>(hidden_s * 1000),
              [](gpointer) -> gboolean {
                std::printf("tray memory floor, a bare WebKitGTK window closed, %.0f s hidden: %s\n", hidden_s,
                            quillory::bench::describe(quillory::bench::tree_pss(::getpid())).c_str());
                std::fflush(stdout);
                gtk_main_quit();
                return G_SOURCE_REMOVE;
              },
              nullptr);
          return G_SOURCE_REMOVE;
        },
        nullptr);
  } else if (!stay) {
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
  close_after = argc == 3 && std::string_view(argv[1]) == "--close";
  if (argc != 2 && !stay && !close_after) {
    std::fprintf(stderr, "usage: %s [--stay|--close] PAGE.html\n", argv[0]);
    return 2;
  }
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  GFile* file = g_file_new_for_commandline_arg(argv[argc - 1]);
  gchar* uri = g_file_get_uri(file);
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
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
