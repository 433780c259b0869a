// Closes a top-level window the way a window manager's close button does
// (WM_DELETE_WINDOW) and waits until its program destroys it:
// `quillory-window-close TITLE LIMIT-MS`. Prints the milliseconds the close
// took; fails when no window has that title or it outlives the limit. The
// smoke test runs it under its own Xvfb, where no window manager runs, so the
// top-level windows are the root window's children.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/smoke/x_close.h"
#include "tests/smoke/x_windows.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TITLE LIMIT-MS\n", argv[0]);
    return 2;
  }
  const std::string title = argv[1];
  const auto limit = std::chrono::milliseconds(std::strtol(argv[2], nullptr, 10));
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  const Window window = quillory::smoke::shown_window(display, title);
  if (window == None) {
    std::fprintf(stderr, "no shown window is titled \"%s\"\n", title.c_str());
    XCloseDisplay(display);
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  const bool destroyed = quillory::smoke::close_and_wait(display, window, limit);
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  XCloseDisplay(display);
  if (!destroyed) {
    std::fprintf(stderr, "the window \"%s\" was still there after %lld ms\n", title.c_str(),
                 static_cast<long long>(took));
    return 1;
  }
  std::printf("%lld\n", static_cast<long long>(took));
  return 0;
}
