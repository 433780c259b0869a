// Closes a top-level window the way a window manager's close button does
// (WM_DELETE_WINDOW) and waits until its program destroys it:
// `quillory-window-close TITLE LIMIT-MS`. Prints the milliseconds the close
// took; fails when no window has that title or it outlives the limit. The
// smoke test runs it under its own Xvfb, where no window manager runs, so the
// top-level windows are the root window's children.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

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
  XSelectInput(display, window, StructureNotifyMask);

  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  const auto start = std::chrono::steady_clock::now();
  XSendEvent(display, window, False, NoEventMask, &close);
  XFlush(display);

  bool destroyed = false;
  while (!destroyed && std::chrono::steady_clock::now() - start < limit) {
    while (!destroyed && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      destroyed = event.type == DestroyNotify && event.xdestroywindow.window == window;
    }
    if (!destroyed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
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
