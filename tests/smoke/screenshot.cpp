// Saves the whole X screen as a PNG:
// `quillory-screenshot OUT.png [RRGGBB] [--after=BEFORE.png] [--settled] [--still=MS]`.
// With a colour it also says how many pixels have exactly that colour and
// fails when none does. With --after it first waits (at most 60 s) until the
// screen differs from BEFORE.png, when that file exists: the step taken since
// has shown. With --after or --settled it then waits until the screen has
// stood still for MS milliseconds (300 unless given, shorter than a caret's
// blink), so the picture is of what the step drew and not of half of it; a
// screen still moving after 15 s is saved as it is. The smoke test uses it
// under its own Xvfb, so it needs no image tools.
#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

GdkPixbuf* grab(GdkWindow* root) {
  return gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
}

// Whether two pictures hold the same pixels (a saved one may carry alpha).
bool same(GdkPixbuf* a, GdkPixbuf* b) {
  const int width = gdk_pixbuf_get_width(a);
  const int height = gdk_pixbuf_get_height(a);
  if (width != gdk_pixbuf_get_width(b) || height != gdk_pixbuf_get_height(b)) return false;
  const int ca = gdk_pixbuf_get_n_channels(a);
  const int cb = gdk_pixbuf_get_n_channels(b);
  const int sa = gdk_pixbuf_get_rowstride(a);
  const int sb = gdk_pixbuf_get_rowstride(b);
  const guchar* pa = gdk_pixbuf_read_pixels(a);
  const guchar* pb = gdk_pixbuf_read_pixels(b);
  for (int y = 0; y < height; ++y) {
    const guchar* ra = pa + y * sa;
    const guchar* rb = pb + y * sb;
    if (ca == cb) {
      if (std::memcmp(ra, rb, static_cast<std::size_t>(width) * ca) != 0) return false;
      continue;
    }
    for (int x = 0; x < width; ++x) {
      if (std::memcmp(ra + x * ca, rb + x * cb, 3) != 0) return false;
    }
  }
  return true;
}

void next_look() { std::this_thread::sleep_for(std::chrono::milliseconds(40)); }

}  // namespace

int main(int argc, char** argv) {
  const char* out = nullptr;
  const char* colour = nullptr;
  const char* after = nullptr;
  bool settle = false;
  int still_ms = 300;
  bool usage = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--after=", 8) == 0) {
      after = argv[i] + 8;
      settle = true;
    } else if (std::strcmp(argv[i], "--settled") == 0) {
      settle = true;
    } else if (std::sscanf(argv[i], "--still=%d", &still_ms) == 1 && still_ms > 0) {
      settle = true;
    } else if (argv[i][0] == '-' || (out != nullptr && colour != nullptr)) {
      usage = true;
    } else if (out == nullptr) {
      out = argv[i];
    } else {
      colour = argv[i];
    }
  }
  if (usage || out == nullptr) {
    std::fprintf(stderr, "usage: %s OUT.png [RRGGBB] [--after=BEFORE.png] [--settled] [--still=MS]\n", argv[0]);
    return 2;
  }
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = grab(root);
  if (shot == nullptr) {
    std::fprintf(stderr, "the screen could not be read\n");
    return 1;
  }
  bool changed = true;
  if (after != nullptr && g_file_test(after, G_FILE_TEST_EXISTS)) {
    GdkPixbuf* before = gdk_pixbuf_new_from_file(after, nullptr);
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (before != nullptr && same(shot, before) && Clock::now() < deadline) {
      next_look();
      g_object_unref(shot);
      shot = grab(root);
    }
    changed = before == nullptr || !same(shot, before);
    if (before != nullptr) g_object_unref(before);
  }
  if (settle && changed) {
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    auto since = Clock::now();
    while (Clock::now() - since < std::chrono::milliseconds(still_ms) && Clock::now() < deadline) {
      next_look();
      GdkPixbuf* now = grab(root);
      if (same(now, shot)) {
        g_object_unref(now);
      } else {
        g_object_unref(shot);
        shot = now;
        since = Clock::now();
      }
    }
  }
  long matching = -1;
  if (colour != nullptr) {
    const unsigned long want = std::strtoul(colour, nullptr, 16);
    const int width = gdk_pixbuf_get_width(shot);
    const int height = gdk_pixbuf_get_height(shot);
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
    std::printf("%ld pixels of #%s\n", matching, colour);
  }
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save(shot, out, "png", &error, nullptr);
  if (!saved) {
    std::fprintf(stderr, "%s\n", error != nullptr ? error->message : "the picture could not be saved");
    g_clear_error(&error);
  }
  g_object_unref(shot);
  if (!changed) std::fprintf(stderr, "the screen did not change from %s within 60 s\n", after);
  return saved && changed && matching != 0 ? 0 : 1;
}
