// Types into a top-level window as a user would, through XTest:
// `quillory-xtest-type TITLE TEXT [--pop | --click] [--double] [--delay=MS]`
// waits (up to 20 s) for a shown window with that title, puts the pointer and
// the input focus on it (with --click, clicks it a tenth of the way in from
// its top left corner; with --double, twice), types TEXT (ASCII), one key
// every MS milliseconds (15 unless given), then each --key=NAME (an X key
// name; --key=ctrl+NAME holds Control for it), and, with --pop, presses
// Shift+Enter. With --hidden it only waits (up to 20 s) until no shown
// window has that title, and fails when one still does. Under Xvfb no window
// manager runs, so the top-level windows are the root window's children.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/smoke/x_windows.h"

namespace {


int key_delay_ms = 15;

struct Key {
  KeySym sym;
  bool control;
};

void press(Display* display, KeySym sym, bool shift, bool control = false) {
  const KeyCode shift_code = XKeysymToKeycode(display, XK_Shift_L);
  const KeyCode control_code = XKeysymToKeycode(display, XK_Control_L);
  const KeyCode code = XKeysymToKeycode(display, sym);
  if (control) XTestFakeKeyEvent(display, control_code, True, CurrentTime);
  if (shift) XTestFakeKeyEvent(display, shift_code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(display, shift_code, False, CurrentTime);
  if (control) XTestFakeKeyEvent(display, control_code, False, CurrentTime);
  XSync(display, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(key_delay_ms));
}

}  // namespace

int main(int argc, char** argv) {
  bool pop = false;
  bool escape = false;
  bool click = false;
  bool twice = false;
  bool hidden = false;
  int at_x = -1;
  int at_y = -1;
  std::vector<Key> keys;
  bool usage = argc < 3;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pop") == 0) {
      pop = true;
    } else if (std::strcmp(argv[i], "--escape") == 0) {
      escape = true;
    } else if (std::strncmp(argv[i], "--key=ctrl+", 11) == 0 && XStringToKeysym(argv[i] + 11) != NoSymbol) {
      keys.push_back({XStringToKeysym(argv[i] + 11), true});
    } else if (std::strncmp(argv[i], "--key=", 6) == 0 && XStringToKeysym(argv[i] + 6) != NoSymbol) {
      keys.push_back({XStringToKeysym(argv[i] + 6), false});
    } else if (std::strcmp(argv[i], "--click") == 0) {
      click = true;
    } else if (std::strcmp(argv[i], "--hidden") == 0) {
      hidden = true;
    } else if (std::strcmp(argv[i], "--double") == 0) {
      twice = true;
    } else if (std::sscanf(argv[i], "--click-at=%d,%d", &at_x, &at_y) == 2) {
      click = true;
    } else if (std::sscanf(argv[i], "--delay=%d", &key_delay_ms) == 1 && key_delay_ms >= 0) {
    } else {
      usage = true;
    }
  }
  if (usage) {
    std::fprintf(stderr, "usage: %s TITLE TEXT [--pop] [--escape] [--key=[ctrl+]NAME]... [--click | --click-at=X,Y] [--double] [--delay=MS] | --hidden\n",
                 argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  Window window = None;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  if (hidden) {
    while (quillory::smoke::shown_window(display, argv[1]) != None && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const bool gone = quillory::smoke::shown_window(display, argv[1]) == None;
    if (!gone) std::fprintf(stderr, "the window titled \"%s\" is still shown\n", argv[1]);
    XCloseDisplay(display);
    return gone ? 0 : 1;
  }
  while ((window = quillory::smoke::shown_window(display, argv[1])) == None && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (window == None) {
    std::fprintf(stderr, "no window titled \"%s\" was shown\n", argv[1]);
    XCloseDisplay(display);
    return 1;
  }
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  const int across = at_x >= 0 ? at_x : click ? attributes.width / 10 : attributes.width / 2;
  const int down = at_y >= 0 ? at_y : click ? attributes.height / 10 : attributes.height / 2;
  XTestFakeMotionEvent(display, DefaultScreen(display), attributes.x + across, attributes.y + down, CurrentTime);
  XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
  for (int n = click ? (twice ? 2 : 1) : 0; n > 0; --n) {
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
  }
  XSync(display, False);
  for (const char* c = argv[2]; *c != '\0'; ++c) {
    const unsigned char ch = static_cast<unsigned char>(*c);
    if (ch == ' ') {
      press(display, XK_space, false);
    } else if (ch < 0x80 && std::isalnum(ch)) {
      press(display, static_cast<KeySym>(std::tolower(ch)), std::isupper(ch) != 0);
    } else {
      std::fprintf(stderr, "only letters, digits and spaces are typed\n");
      XCloseDisplay(display);
      return 2;
    }
  }
  for (const Key& key : keys) press(display, key.sym, false, key.control);
  if (pop) press(display, XK_Return, true);
  if (escape) press(display, XK_Escape, false);
  XCloseDisplay(display);
  return 0;
}
