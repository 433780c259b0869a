// Closing a top-level window as a window manager's close button does
// (WM_DELETE_WINDOW) and waiting until its program destroys it.
// Threads: one thread uses a Display.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace quillory::smoke {

// True once the window was destroyed within `limit` of the close.
inline bool close_and_wait(Display* display, Window window, std::chrono::milliseconds limit) {
  XSelectInput(display, window, StructureNotifyMask);
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  const auto end = std::chrono::steady_clock::now() + limit;
  XSendEvent(display, window, False, NoEventMask, &close);
  XFlush(display);
  while (std::chrono::steady_clock::now() < end) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == DestroyNotify && event.xdestroywindow.window == window) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace quillory::smoke
