// Saves the whole X screen as a PNG: `quillory-screenshot OUT.png [RRGGBB]`.
// With a colour it also says how many pixels have exactly that colour and
// fails when none does. The smoke test uses it under its own Xvfb, so it
// needs no image tools.
#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s OUT.png [RRGGBB]\n", argv[0]);
    return 2;
  }
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  GdkWindow* root = gdk_get_default_root_window();
  const int width = gdk_window_get_width(root);
  const int height = gdk_window_get_height(root);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, width, height);
  if (shot == nullptr) {
    std::fprintf(stderr, "the screen could not be read\n");
    return 1;
  }
  long matching = -1;
  if (argc == 3) {
    const unsigned long want = std::strtoul(argv[2], nullptr, 16);
    const int channels = gdk_pixbuf_get_n_channels(shot);
    const int stride = gdk_pixbuf_get_rowstride(shot);
    const guchar* pixels = gdk_pixbuf_read_pixels(shot);
    matching = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const guchar* p = pixels + y * stride + x * channels;
        const unsigned long rgb = (static_cast<unsigned long>(p[0]) << 16) | (p[1] << 8) | p[2];
        if (rgb == want) ++matching;
      }
    }
    std::printf("%ld pixels of #%s\n", matching, argv[2]);
  }
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save(shot, argv[1], "png", &error, nullptr);
  if (!saved) {
    std::fprintf(stderr, "%s\n", error != nullptr ? error->message : "the picture could not be saved");
    g_clear_error(&error);
  }
  g_object_unref(shot);
  return saved && matching != 0 ? 0 : 1;
}
