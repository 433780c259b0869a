// Another program on the clipboard, for the clipboard check:
//   clipboard-peer text FILE           owns CLIPBOARD with FILE's bytes as UTF8_STRING
//   clipboard-peer target NAME FILE    owns it with FILE's bytes under the one target NAME
//   clipboard-peer silent              owns it and never answers a request
//   clipboard-peer read                prints the targets, the text and the
//                                      password-manager hint, then ends
// An owner prints "ready" once it owns the clipboard and serves until killed.
#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string served;
std::string target_name = "UTF8_STRING";

void serve(GtkClipboard*, GtkSelectionData* data, guint, gpointer) {
  gtk_selection_data_set(data, gdk_atom_intern(target_name.c_str(), FALSE), 8,
                         reinterpret_cast<const guchar*>(served.data()), static_cast<gint>(served.size()));
}

int own(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  served.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  GtkTargetEntry entry{const_cast<gchar*>(target_name.c_str()), 0, 0};
  if (!gtk_clipboard_set_with_data(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), &entry, 1, serve, nullptr, nullptr)) {
    return 1;
  }
  gdk_display_sync(gdk_display_get_default());
  std::printf("ready\n");
  std::fflush(stdout);
  gtk_main();
  return 0;
}

// An owner whose event loop never runs: every request waits for ever.
int silent() {
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), w, CurrentTime);
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) pause();
}

int read() {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  GdkAtom* atoms = nullptr;
  gint n = 0;
  std::printf("targets:");
  if (gtk_clipboard_wait_for_targets(clipboard, &atoms, &n)) {
    for (gint i = 0; i < n; ++i) {
      gchar* name = gdk_atom_name(atoms[i]);
      std::printf(" %s", name);
      g_free(name);
    }
    g_free(atoms);
  }
  std::printf("\n");
  gchar* text = gtk_clipboard_wait_for_text(clipboard);
  std::printf("text: %s\n", text != nullptr ? text : "(none)");
  g_free(text);
  GtkSelectionData* hint =
      gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern_static_string("x-kde-passwordManagerHint"));
  const gint length = hint != nullptr ? gtk_selection_data_get_length(hint) : -1;
  std::printf("hint: %s\n", length >= 0 ? std::string(reinterpret_cast<const char*>(gtk_selection_data_get_data(hint)),
                                                        static_cast<std::size_t>(length)).c_str()
                                          : "(none)");
  if (hint != nullptr) gtk_selection_data_free(hint);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "text" && argc == 3) return own(argv[2]);
  if (mode == "target" && argc == 4) {
    target_name = argv[2];
    return own(argv[3]);
  }
  if (mode == "silent") return silent();
  if (mode == "read") return read();
  std::fprintf(stderr, "usage: clipboard-peer text FILE | target NAME FILE | silent | read\n");
  return 2;
}
