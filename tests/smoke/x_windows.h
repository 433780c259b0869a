// Finding a program's top-level window by its title on a real X server with
// no window manager, where the top-level windows are the root's children.
// Threads: one thread uses a Display.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace quillory::smoke {

// A window may go between XQueryTree and the questions asked of it, and
// Xlib's default handler ends the program on that BadWindow. While the
// windows are walked such errors are passed over (the question then fails,
// as for a window that is not shown); others go to the handler before.
inline XErrorHandler& handler_before_walk() {
  static XErrorHandler before = nullptr;
  return before;
}

inline int pass_over_gone_windows(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow) return 0;
  return handler_before_walk() != nullptr ? handler_before_walk()(display, error) : 0;
}

inline std::string window_title(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return title;
}

// The shown top-level window with this title, or None.
inline Window shown_window(Display* display, const std::string& title) {
  Window root_back = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root_back, &parent, &children, &count) == 0) return None;
  XSync(display, False);
  handler_before_walk() = XSetErrorHandler(pass_over_gone_windows);
  Window found = None;
  for (unsigned int i = 0; i < count && found == None; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable) continue;
    if (window_title(display, children[i]) == title) found = children[i];
  }
  XSync(display, False);
  XSetErrorHandler(handler_before_walk());
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace quillory::smoke
