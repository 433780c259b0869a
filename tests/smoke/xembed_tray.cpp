// A system tray of the XEmbed kind, as the panels without a StatusNotifier
// host have it, for the scripts that run the real program:
//   quillory-xembed-tray
//   quillory-xembed-tray --click-when=FILE
//   quillory-xembed-tray --owned
// The first owns the screen's _NET_SYSTEM_TRAY_S<n> selection, says so to the clients
// (the MANAGER message) and prints "ready"; every icon that asks to dock is
// taken into the tray's own window and mapped there, and "docked" is
// printed. It runs until it is sent SIGTERM; then it closes its connection,
// the way a panel that ends does: the selection goes with the window that
// owns it, and the icons go back to the root window. The second is the same
// tray, which also clicks its first docked icon with the left button
// (pressed and released through XTest, in the icon's middle) once FILE
// exists, and prints "clicked". The last only asks: it ends with 0 when some
// tray (this one, trayer, a panel's) owns the selection now, and with 1 when
// none does.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include <poll.h>

namespace {

constexpr long kRequestDock = 0;
constexpr long kEmbeddedNotify = 0;
constexpr long kXembedVersion = 0;

volatile std::sig_atomic_t stop = 0;

void on_term(int) { stop = 1; }

// An icon may be gone by the time its dock request is read; a tray passes
// over the errors that leaves, where Xlib's own handler would end it.
int pass_over(Display*, XErrorEvent*) { return 0; }

// A 32-bit client message of `type` about `window`, sent to `to`.
void send_message(Display* display, Window to, long mask, Window window, Atom type, std::array<long, 5> data) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  for (std::size_t i = 0; i < data.size(); ++i) e.xclient.data.l[i] = data[i];
  XSendEvent(display, to, False, mask, &e);
}

// A press and release of the left button in the middle of `icon`.
void click(Display* display, Window root, Window icon) {
  Window ignored = 0;
  int x = 0, y = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  XGetGeometry(display, icon, &ignored, &x, &y, &width, &height, &border, &depth);
  XTranslateCoordinates(display, icon, root, static_cast<int>(width / 2), static_cast<int>(height / 2), &x, &y,
                        &ignored);
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string option = argc == 2 ? argv[1] : "";
  const bool ask_only = option == "--owned";
  const std::string click_prefix = "--click-when=";
  const std::string click_when = option.starts_with(click_prefix) ? option.substr(click_prefix.size()) : "";
  if (argc > 2 || (argc == 2 && !ask_only && click_when.empty())) {
    std::fprintf(stderr, "usage: %s [--owned | --click-when=FILE]\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "xembed tray: no display\n");
    return 1;
  }
  XSetErrorHandler(pass_over);
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
  const Atom selection = XInternAtom(display, name.c_str(), False);
  if (ask_only) {
    const bool owned = XGetSelectionOwner(display, selection) != None;
    XCloseDisplay(display);
    return owned ? 0 : 1;
  }
  const Atom opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
  const Atom manager = XInternAtom(display, "MANAGER", False);
  const Atom xembed = XInternAtom(display, "_XEMBED", False);

  const Window tray = XCreateSimpleWindow(display, root, 0, 0, 64, 32, 0, 0, 0);
  XMapWindow(display, tray);
  XSetSelectionOwner(display, selection, tray, CurrentTime);
  if (XGetSelectionOwner(display, selection) != tray) {
    std::fprintf(stderr, "xembed tray: %s is owned by another tray\n", name.c_str());
    return 1;
  }
  send_message(display, root, StructureNotifyMask, root, manager,
               {CurrentTime, static_cast<long>(selection), static_cast<long>(tray), 0, 0});
  XSync(display, False);
  std::signal(SIGTERM, on_term);
  std::printf("ready\n");
  std::fflush(stdout);

  pollfd fd{ConnectionNumber(display), POLLIN, 0};
  Window first_icon = None;
  bool clicked = false;
  while (stop == 0) {
    if (!click_when.empty() && !clicked && first_icon != None && std::filesystem::exists(click_when)) {
      click(display, root, first_icon);
      clicked = true;
      std::printf("clicked\n");
      std::fflush(stdout);
    }
    if (XPending(display) == 0) {
      (void)::poll(&fd, 1, 100);
      continue;
    }
    XEvent e;
    XNextEvent(display, &e);
    if (e.type != ClientMessage || e.xclient.message_type != opcode || e.xclient.data.l[1] != kRequestDock) continue;
    const auto icon = static_cast<Window>(e.xclient.data.l[2]);
    // In the save set, the icon goes back to the root window when this
    // tray's connection closes, as it does from every tray that ends.
    XAddToSaveSet(display, icon);
    XReparentWindow(display, icon, tray, 0, 0);
    // The icon's XEmbed message: it is now inside the tray.
    send_message(display, icon, NoEventMask, icon, xembed,
                 {CurrentTime, kEmbeddedNotify, 0, static_cast<long>(tray), kXembedVersion});
    XMapWindow(display, icon);
    XSync(display, False);
    if (first_icon == None) first_icon = icon;
    std::printf("docked\n");
    std::fflush(stdout);
  }
  XCloseDisplay(display);
  return 0;
}
