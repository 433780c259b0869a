// What a user's hands do, for the memory figures: waits for a window by its
// title, gives it the focus, and sends it keys, text, clicks and wheel turns
// through the XTEST extension (the server takes them as real input, so the
// page sees the same events a user's would give it).
// usage: x-input ACTION TITLE [ARGS...]
//   wait TITLE SECONDS      a viewable window whose title holds TITLE exists
//   gone TITLE SECONDS      no such window is left
//   focus TITLE             focus it and put the pointer in its middle
//   key TITLE CHORD...      e.g. ctrl+k End Escape (focus first)
//   type TITLE TEXT         ASCII letters, digits and spaces
//   click TITLE X Y         button 1 at a point of the window
//   wheel TITLE up|down N   N wheel turns at the pointer
// Exits 0 when the action was done, 1 when the window was not there.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool viewable(Display* d, Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(d, w, &a) != 0 && a.map_state == IsViewable;
}

bool titled(Display* d, Window w, std::string_view want) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) == 0 || name == nullptr) return false;
  const bool match = std::string_view(name).find(want) != std::string_view::npos;
  XFree(name);
  return match;
}

// The first viewable window under the root (toplevels and their children,
// as a window manager may wrap them) whose title holds `want`.
Window find(Display* d, Window under, std::string_view want) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, under, &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    if (viewable(d, children[i]) && titled(d, children[i], want)) found = children[i];
  }
  for (unsigned i = 0; i < count && found == 0; ++i) found = find(d, children[i], want);
  if (children != nullptr) XFree(children);
  return found;
}

Window wait_for(Display* d, std::string_view title, double seconds, bool present) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    const Window w = find(d, DefaultRootWindow(d), title);
    if ((w != 0) == present) return present ? w : DefaultRootWindow(d);
    if (Clock::now() >= end) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A window may go between listing and asking about it: that is no failure.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void move_into(Display* d, Window w, int x, int y) {
  int rx = 0, ry = 0;
  Window child = 0;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
  XSync(d, False);
}

void focus(Display* d, Window w) {
  XWindowAttributes a;
  XGetWindowAttributes(d, w, &a);
  XRaiseWindow(d, w);
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  move_into(d, w, a.width / 2, a.height / 2);
  pause_ms(50);
}

void tap(Display* d, KeyCode code) {
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XSync(d, False);
}

// One chord: modifiers joined by '+' before the key's X name ("ctrl+k", "End").
bool chord(Display* d, const std::string& text) {
  std::vector<KeyCode> held;
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = text.find('+', start);
    std::string part = text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    if (plus == std::string::npos) {
      const KeySym sym = XStringToKeysym(part.c_str());
      const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
      if (code == 0) return false;
      tap(d, code);
      break;
    }
    KeySym mod = NoSymbol;
    if (part == "ctrl") mod = XK_Control_L;
    if (part == "shift") mod = XK_Shift_L;
    if (part == "alt") mod = XK_Alt_L;
    if (mod == NoSymbol) return false;
    const KeyCode code = XKeysymToKeycode(d, mod);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    held.push_back(code);
    start = plus + 1;
  }
  for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(d, *it, False, CurrentTime);
  XSync(d, False);
  return true;
}

bool type(Display* d, std::string_view text) {
  for (char c : text) {
    const char name[2] = {c, 0};
    const KeySym sym = c == ' ' ? XK_space : XStringToKeysym(name);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
    if (code == 0) return false;
    tap(d, code);
    pause_ms(5);
  }
  return true;
}

int usage() {
  std::fprintf(stderr, "usage: x-input wait|gone|focus|key|type|click|wheel TITLE [ARGS...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string action = argv[1];
  const std::string title = argv[2];
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "x-input: no display\n");
    return 2;
  }
  XSetErrorHandler(ignore_errors);
  int ev = 0, err = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(d, &ev, &err, &major, &minor)) {
    std::fprintf(stderr, "x-input: the server has no XTEST\n");
    return 2;
  }
  int status = 0;
  if (action == "wait" || action == "gone") {
    const double seconds = argc > 3 ? std::atof(argv[3]) : 30;
    status = wait_for(d, title, seconds, action == "wait") != 0 ? 0 : 1;
  } else {
    const Window w = wait_for(d, title, 10, true);
    if (w == 0) {
      XCloseDisplay(d);
      return 1;
    }
    if (action == "focus") {
      focus(d, w);
    } else if (action == "key") {
      focus(d, w);
      for (int i = 3; i < argc && status == 0; ++i) {
        if (!chord(d, argv[i])) status = 2;
        pause_ms(30);
      }
    } else if (action == "type" && argc == 4) {
      focus(d, w);
      if (!type(d, argv[3])) status = 2;
    } else if (action == "click" && argc == 5) {
      move_into(d, w, std::atoi(argv[3]), std::atoi(argv[4]));
      XTestFakeButtonEvent(d, 1, True, CurrentTime);
      XTestFakeButtonEvent(d, 1, False, CurrentTime);
      XSync(d, False);
    } else if (action == "wheel" && argc == 5) {
      const unsigned button = std::strcmp(argv[3], "up") == 0 ? 4 : 5;
      for (int i = 0, n = std::atoi(argv[4]); i < n; ++i) {
        XTestFakeButtonEvent(d, button, True, CurrentTime);
        XTestFakeButtonEvent(d, button, False, CurrentTime);
        XSync(d, False);
        pause_ms(2);
      }
    } else {
      status = usage();
    }
  }
  XSync(d, False);
  XCloseDisplay(d);
  return status;
}
