// The windows' keyboard focus under a real X server and a window manager
// that prevents focus stealing (metacity): the GTK shell, the real back end
// and the program's own global shortcuts, with a second X client as the
// program the user works in. Clicks and keys go through XTest:
//   the user clicks the main window, then into the other program, and
//   presses the pop chord: the Pop window opens with the keyboard focus and
//   takes the keys typed next;
//   brought to the front with no action of the user's since a click into
//   the other program, the main window is refused the focus by the window
//   manager: it stays shown without it, and the hand-off reports so.
// Run as: x-session ... -- focus-check WINDOW-MANAGER [ARG...]
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "desktop/hotkeys/hotkey_state.h"
#include "desktop/hotkeys/hotkeys.h"
#include "desktop/launch/launch.h"
#include "desktop/platform/gtk/main_thread.h"
#include "desktop/platform/gtk/x11_shortcuts.h"
#include "desktop/pop/pop_state.h"
#include "desktop/pop/pop_window.h"
#include "desktop/windows/main_window_close.h"
#include "tests/smoke/check_lines.h"
#include "tests/smoke/peer_process.h"
#include "tests/smoke/shell_session.h"
#include "tests/smoke/window_manager.h"

// Last: Xlib's macros (Status, None) clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

namespace fs = std::filesystem;
using namespace quillory;
using namespace quillory::desktop;
using quillory::platform::gtk::GtkShell;
using quillory::smoke::eventually;
using quillory::smoke::expect;

namespace {

constexpr const char* kPage = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>check</title></head>
<body style="background:#4f46e5"><div id="t">page</div><script>
const shell = window.__QUILLORY_SHELL__;
if (location.search.includes('w=pop')) {
  shell.listen('pop-handoff', ({id}) => shell.invoke('pop_handoff', {id, html: '', vault: false, stackId: null}));
  shell.listen('pop-opened', () => shell.invoke('pop_opened'));
  shell.invoke('pop_opened');
  addEventListener('keydown', (e) => shell.invoke('check_typed', {key: e.key}));
} else {
  shell.listen('flush-request', ({id}) => shell.invoke('flush_done', {id}));
}
</script></body></html>)HTML";

// The other program: a plain X window that prints "shown WINDOW" once the
// window manager has mapped it, then waits to be ended.
int other_program() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 1600, 100, 280, 200, 0, 0, 0xffffff);
  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.x = 1600;
  hints.y = 100;
  hints.width = 280;
  hints.height = 200;
  XSetWMNormalHints(display, window, &hints);
  XStoreName(display, window, "Another program");
  XSelectInput(display, window, StructureNotifyMask | KeyPressMask | ButtonPressMask);
  XMapWindow(display, window);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify) {
      std::printf("shown %lu\n", static_cast<unsigned long>(window));
      std::fflush(stdout);
    }
  }
}

// What the Pop page reported typing.
struct Typed {
  std::mutex mutex;
  std::string keys;
};

bool active(GtkShell& shell, const char* label) {
  auto is = platform::gtk::on_loop<bool>([&shell, label]() -> platform::ShellResult<bool> {
    GtkWindow* w = shell.native_window(label);
    return w != nullptr && gtk_widget_get_visible(GTK_WIDGET(w)) && gtk_window_is_active(w) != FALSE;
  });
  return is && *is;
}

bool visible(GtkShell& shell, const char* label) {
  auto v = shell.is_visible(label);
  return v && *v;
}

Window x_window(GtkShell& shell, const char* label) {
  auto id = platform::gtk::on_loop<unsigned long>([&shell, label]() -> platform::ShellResult<unsigned long> {
    GtkWindow* w = shell.native_window(label);
    GdkWindow* g = w != nullptr ? gtk_widget_get_window(GTK_WIDGET(w)) : nullptr;
    if (g == nullptr) return std::unexpected(std::string("no window"));
    return GDK_WINDOW_XID(g);
  });
  return id ? *id : None;
}

// The user's hand: clicks and keys through XTest on the check's own connection.
struct Hand {
  Display* display = XOpenDisplay(nullptr);
  ~Hand() {
    if (display != nullptr) XCloseDisplay(display);
  }

  void click(Window window) {
    XWindowAttributes a{};
    int x = 0;
    int y = 0;
    Window child = None;
    XGetWindowAttributes(display, window, &a);
    XTranslateCoordinates(display, window, DefaultRootWindow(display), a.width / 2, a.height / 2, &x, &y, &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
  }
  void key(KeySym sym, std::initializer_list<KeySym> held = {}) {
    for (KeySym h : held) XTestFakeKeyEvent(display, XKeysymToKeycode(display, h), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), False, CurrentTime);
    for (KeySym h : held) XTestFakeKeyEvent(display, XKeysymToKeycode(display, h), False, CurrentTime);
    XSync(display, False);
  }
  // Whether the X input focus is in `window` (the window manager gives it
  // the client window itself).
  bool focused(Window window) { return focus() == window; }
  Window focus() {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
  }
  // Where a window is on the screen, for the check's lines.
  std::string place(Window window) {
    XWindowAttributes a{};
    int x = 0;
    int y = 0;
    Window child = None;
    if (XGetWindowAttributes(display, window, &a) == 0) return "gone";
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return std::to_string(a.width) + "x" + std::to_string(a.height) + "+" + std::to_string(x) + "+" +
           std::to_string(y);
  }
};

void scenarios(GtkShell& shell, Backend& backend, const std::string& self, Typed& typed) {
  const auto& handle = backend.handle();
  Hand hand;
  if (hand.display == nullptr) return expect(false, "the check reaches the X server");
  expect(eventually(smoke::window_manager_running), "a window manager runs");
  smoke::PeerProcess other_process(self, {"--other-program"});
  unsigned long other = 0;
  expect(std::sscanf(other_process.line().c_str(), "shown %lu", &other) == 1, "the other program shows its window");

  // The launch brings the main window forward itself; the clicks come once
  // that is done, so it cannot take the focus back after them.
  launch_handle_args(handle, {"quillory"}, fs::current_path());
  expect(eventually([&] { return active(shell, "main"); }), "the main window opens with the focus");
  auto state = handle->state<HotkeyState>();
  expect(state && eventually([&] {
           hotkeys_start(handle);
           HotkeyLock held(*state);
           return state->registered[0].has_value();
         }),
         "the pop chord is grabbed");

  hand.click(x_window(shell, "main"));
  expect(eventually([&] { return active(shell, "main"); }), "a click in the main window keeps the focus there");
  hand.click(other);
  const bool away = eventually([&] { return hand.focused(other) && !active(shell, "main"); });
  expect(away, away ? std::string("a click into the other program gives it the focus")
                    : "a click into the other program gives it the focus (it is at " + hand.place(other) +
                          ", the main window at " + hand.place(x_window(shell, "main")) + "; the focus is in " +
                          std::to_string(hand.focus()) + ", the other program is " + std::to_string(other) + ")");

  hand.key(XK_p, {XK_Control_L, XK_Shift_L});
  expect(eventually([&] { return visible(shell, "pop"); }), "the pop chord opens the Pop window");
  expect(eventually([&] { return active(shell, "pop"); }), "the Pop window has the keyboard focus");
  for (KeySym k : {XK_a, XK_b, XK_c}) hand.key(k);
  expect(eventually([&] {
           std::lock_guard lock(typed.mutex);
           return typed.keys == "abc";
         }),
         "the keys typed next go to the Pop window");

  // Back in the other program (the Pop window goes as it loses the focus),
  // then the main window is brought forward with nothing the user did for it.
  hand.click(other);
  expect(eventually([&] { return hand.focused(other) && !visible(shell, "pop"); }),
         "a click into the other program takes the focus back and closes the Pop window");
  std::atomic<bool> refused{false};
  const auto queued = shell.foreground("main", [&](platform::ForegroundEnd end, std::string_view) {
    if (end == platform::ForegroundEnd::refused) refused = true;
  });
  expect(queued.has_value(), "the hand-off is queued");
  expect(eventually([&] { return refused.load(); }), "the hand-off reports the window manager's refusal");
  expect(visible(shell, "main") && !active(shell, "main") && hand.focused(other),
         "the main window stays shown without the focus");

  app_quit(handle);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--other-program") == 0) return other_program();
  if (argc < 2) {
    std::fprintf(stderr, "usage: focus-check WINDOW-MANAGER [ARG...]\n");
    return 2;
  }
  const std::string self = fs::canonical("/proc/self/exe").string();
  smoke::WindowManager manager(argv + 1);
  Typed typed;
  smoke::ShellSession session;
  session.app_id = "com.tallowmere.quillory.focuscheck";
  session.page = kPage;
  session.dir = fs::temp_directory_path() / ("quillory-focus-check-" + std::to_string(::getpid()));
  const fs::path state_file = session.dir / "state" / ".window-state.json";
  session.wrap_invoke = [&typed](platform::InvokeHandler inner) -> platform::InvokeHandler {
    return [&typed, inner](platform::Invoke&& invoke) {
      if (invoke.command != "check_typed") return inner(std::move(invoke));
      {
        std::lock_guard lock(typed.mutex);
        const auto at = invoke.body.find("\"key\":\"");
        if (at != std::string::npos) typed.keys += invoke.body.substr(at + 7, 1);
      }
      invoke.reply(platform::Answer::of_value("null"));
      return true;
    };
  };
  session.ready = [state_file](GtkShell& shell, Backend& backend) {
    smoke::register_windows(shell, backend, state_file);
    hotkeys_manage(backend.handle(), platform::gtk::x11_shortcuts_new());
  };
  session.drive = [&](GtkShell& shell, Backend& backend) { scenarios(shell, backend, self, typed); };
  session.on_exit = [](Backend& backend) {
    if (auto pop = backend.handle()->state<PopState>()) pop_capture_clear(*pop);
  };
  session.timed_out = [] { expect(false, "the check did not finish within 120 seconds"); };
  const int code = smoke::run_shell_session(1, argv, std::move(session));
  expect(code == 0, "the loop ends with code 0");
  std::printf("focus check: %s\n", smoke::failures == 0 ? "all checks held" : "FAILED");
  return smoke::failures == 0 ? 0 : 1;
}
