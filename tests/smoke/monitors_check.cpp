// Monitors and the pointer under a real X server: RandR monitors made and
// removed with xrandr, the pointer moved with XTest, the work area set
// through the root window's _NET_WORKAREA, and the GTK shell with real
// WebKitGTK windows over the real back end:
//   the Pop window opens centred in the work area of the monitor under the
//   pointer, wherever that monitor is;
//   the main window, left on a monitor that is then removed, is brought back
//   into reach on the display change.
// Xvfb has one RandR output and GDK lists only monitors that have one, so
// one monitor is seen at a time (the choice among several is the placement
// functions' own tests). Xvfb announces no monitor change by itself: each
// change is followed by a change of the primary output, which sends the
// RandR screen change GDK follows. GDK reads _NET_WORKAREA only when a
// window manager says it keeps it, so the check plays that part too.
// Run under Xvfb (2560 x 800, -noreset, no window manager) in a private
// D-Bus session; ends with 77 (skipped) when xrandr is missing.
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "desktop/launch/launch.h"
#include "desktop/pop/pop_window.h"
#include "desktop/windows/main_window_close.h"
#include "tests/smoke/check_lines.h"
#include "tests/smoke/shell_session.h"

// Last: Xlib's macros (Status, None) clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace fs = std::filesystem;
using namespace quillory;
using namespace quillory::desktop;
using quillory::platform::gtk::GtkShell;

namespace {

constexpr int kSkipped = 77;
constexpr int kTopBar = 40;  // the work area leaves a bar at the top of the screen

constexpr const char* kPage = R"HTML(<!doctype html><html><head><meta charset="utf-8"></head><body><script>
const shell = window.__QUILLORY_SHELL__;
if (location.search.includes('w=pop')) {
  shell.listen('pop-opened', () => shell.invoke('pop_opened'));
  shell.invoke('pop_opened');
}
</script></body></html>)HTML";

using smoke::expect;
using smoke::failures;

bool eventually(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The check's own X connection: the pointer, and the window-manager check
// window that must live as long as the work area is to count.
struct XSide {
  Display* display = XOpenDisplay(nullptr);

  ~XSide() {
    if (display != nullptr) XCloseDisplay(display);
  }

  void set_cardinals(Window w, const char* property, Atom type, const std::vector<long>& values) {
    XChangeProperty(display, w, XInternAtom(display, property, False), type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
  }

  // The bar at the top of every desktop's work area, announced as kept.
  void set_work_area(int width, int height) {
    const Window root = DefaultRootWindow(display);
    const Window check = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    set_cardinals(check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {static_cast<long>(check)});
    set_cardinals(root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {static_cast<long>(check)});
    set_cardinals(root, "_NET_SUPPORTED", XA_ATOM, {static_cast<long>(XInternAtom(display, "_NET_WORKAREA", False))});
    set_cardinals(root, "_NET_WORKAREA", XA_CARDINAL, {0, kTopBar, width, height - kTopBar});
    XSync(display, False);
  }

  void move_pointer(int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
  }
};

// Makes `name` the one monitor, 1280 x 800 at (x, 0), and lets GDK know.
bool only_monitor(const char* name, const char* gone, int x) {
  (void)run(std::string("xrandr --delmonitor ") + gone);
  return run("xrandr --setmonitor " + std::string(name) + " 1280/340x800/210+" + std::to_string(x) + "+0 screen") &&
         run("xrandr --noprimary") && run("xrandr --output screen --primary");
}

bool seen_monitor_at(GtkShell& shell, int x) {
  auto m = shell.monitors();
  return m && m->size() == 1 && m->front().monitor == platform::Rect{x, 0, 1280, 800} &&
         m->front().work == platform::Rect{x, kTopBar, 1280, 800 - kTopBar};
}

// Opens the Pop window with the pointer at (px, py) and expects it centred
// in the work area of the monitor at `monitor_x`; closes it again.
void pop_centred(GtkShell& shell, Backend& backend, XSide& x, int px, int py, int monitor_x) {
  const auto& handle = backend.handle();
  x.move_pointer(px, py);
  pop_window_open(handle);
  const bool shown = eventually([&] {
    auto v = shell.is_visible("pop");
    return v && *v;
  });
  auto frame = shell.frame("pop");
  const int want_x = monitor_x + (1280 - 560) / 2;
  const int want_y = kTopBar + (800 - kTopBar - 300) / 2;
  expect(shown && frame && frame->visible == platform::Rect{want_x, want_y, 560, 300},
         "with the pointer at " + std::to_string(px) + "," + std::to_string(py) +
             " the Pop window opens centred in its monitor's work area (" +
             (frame ? std::to_string(frame->visible.x) + "," + std::to_string(frame->visible.y) : "no frame") + ")");
  pop_window_hide(*handle);
}

void scenarios(GtkShell& shell, Backend& backend, XSide& x) {
  const auto& handle = backend.handle();

  expect(only_monitor("right", "left", 1280) && eventually([&] { return seen_monitor_at(shell, 1280); }),
         "a monitor on the right half of the screen, with its work area");
  pop_centred(shell, backend, x, 1900, 500, 1280);

  // The main window on that monitor; then the monitor goes and another comes.
  launch_handle_args(handle, {"quillory"}, fs::current_path());
  expect(eventually([&] {
           auto v = shell.is_visible("main");
           return v && *v;
         }),
         "the main window opens");
  (void)shell.set_position("main", 1500, 100);
  expect(eventually([&] {
           auto f = shell.frame("main");
           return f && f->window.x == 1500;
         }),
         "the main window stands on the right monitor");
  expect(only_monitor("left", "right", 0) && eventually([&] { return seen_monitor_at(shell, 0); }),
         "the right monitor is removed and one on the left half comes");
  expect(eventually([&] {
           auto f = shell.frame("main");
           return f && f->visible.x >= 0 && f->visible.x + 100 <= 1280 && f->visible.y >= kTopBar &&
                  f->visible.y + 30 <= 800;
         }),
         "the main window is brought back into the left monitor's work area");

  pop_centred(shell, backend, x, 300, 300, 0);
  app_quit(handle);
}

}  // namespace

int main(int argc, char** argv) {
  if (!run("command -v xrandr")) {
    std::printf("monitors check: skipped, xrandr is missing\n");
    return kSkipped;
  }
  XSide x;
  if (x.display == nullptr) {
    std::printf("monitors check: no X display\n");
    return 1;
  }
  x.set_work_area(2560, 800);
  smoke::ShellSession session;
  session.app_id = "com.tallowmere.quillory.monitorscheck";
  session.page = kPage;
  session.dir = fs::temp_directory_path() / ("quillory-monitors-check-" + std::to_string(::getpid()));
  const fs::path state_file = session.dir / "state" / ".window-state.json";
  session.ready = [state_file](GtkShell& shell, Backend& backend) {
    smoke::register_windows(shell, backend, state_file);
  };
  session.drive = [&](GtkShell& shell, Backend& backend) { scenarios(shell, backend, x); };
  session.timed_out = [] { expect(false, "the scenarios did not finish within 120 seconds"); };
  expect(smoke::run_shell_session(argc, argv, std::move(session)) == 0, "quitting ends the loop with code 0");
  std::printf("monitors check: %s\n", failures == 0 ? "all checks held" : "FAILED");
  return failures == 0 ? 0 : 1;
}
