// Another program holding a key combination: `quillory-hotkey-holder` grabs
// Ctrl+Shift+P on the root window (with and without the lock keys, as a
// program registering a global shortcut does), prints "held" once the server
// has taken every grab, and keeps them until it is ended.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

namespace {

bool refused = false;
int note_refusal(Display*, XErrorEvent*) {
  refused = true;
  return 0;
}

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  XSetErrorHandler(note_refusal);
  const KeyCode code = XKeysymToKeycode(display, XK_p);
  for (unsigned int lock : {0U, static_cast<unsigned int>(LockMask), static_cast<unsigned int>(Mod2Mask),
                            static_cast<unsigned int>(LockMask | Mod2Mask)}) {
    XGrabKey(display, code, ControlMask | ShiftMask | lock, DefaultRootWindow(display), False, GrabModeAsync,
             GrabModeAsync);
  }
  XSync(display, False);
  if (refused) {
    std::fprintf(stderr, "the server refused the grab\n");
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  // The grabs last as long as the connection: wait for the signal that ends us.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  int received = 0;
  sigwait(&signals, &received);
  XCloseDisplay(display);
  return 0;
}
