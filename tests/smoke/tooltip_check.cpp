// The web view's tooltips under a real X server and a window manager
// (metacity), with the pointer moved and clicked through XTest:
//   a title under a resting pointer shows its tooltip;
//   a button clicked at once, which the click takes away (as the settings
//   gear is while the settings show), shows no tooltip over what took its
//   place, though the view heard of its title only after the press.
// Run as: x-session ... -- tooltip-check SCREENSHOT-TOOL WINDOW-MANAGER [ARG...]
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "desktop/launch/launch.h"
#include "desktop/platform/gtk/main_thread.h"
#include "desktop/windows/main_window_close.h"
#include "tests/smoke/check_lines.h"
#include "tests/smoke/shell_session.h"
#include "tests/smoke/window_manager.h"

// Last: Xlib's macros (Status, None) clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace fs = std::filesystem;
using namespace quillory;
using namespace quillory::desktop;
using quillory::platform::gtk::GtkShell;
using quillory::smoke::eventually;
using quillory::smoke::expect;

namespace {

// The gear at 100,100 and another titled button at 300,100, both 40 px
// square; a click on the gear puts an untitled stand-in in its place.
constexpr const char* kPage = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>check</title><style>
body { margin: 0; background: #fff; } .b { position: fixed; top: 100px; width: 40px; height: 40px; }
</style></head><body>
<button id="gear" class="b" style="left:100px" title="Settings">G</button>
<button class="b" style="left:300px" title="Vault">V</button>
<script>
const shell = window.__QUILLORY_SHELL__;
shell.listen('flush-request', ({id}) => shell.invoke('flush_done', {id}));
// A page busy when the pointer arrives, as a real one under load is: the
// press reaches GTK before the view hears of the title under the pointer.
document.getElementById('gear').addEventListener('mousemove', () => {
  const end = performance.now() + 150;
  while (performance.now() < end) {}
}, {once: true});
document.getElementById('gear').addEventListener('click', (e) => {
  const place = document.createElement('span');
  place.className = 'b';
  place.style.left = '100px';
  e.currentTarget.replaceWith(place);
  shell.invoke('check_gear_gone');
});
shell.invoke('check_ready');
</script></body></html>)HTML";

std::atomic<bool> page_ready{false};
std::atomic<bool> gear_gone{false};
// Whether a tooltip is on the screen: GTK's tooltip window, mapped.
bool tooltip_shown() {
  auto shown = platform::gtk::on_loop<bool>([]() -> platform::ShellResult<bool> {
    GList* all = gtk_window_list_toplevels();
    bool any = false;
    for (GList* l = all; l != nullptr; l = l->next) {
      GtkWindow* w = GTK_WINDOW(l->data);
      if (gtk_window_get_type_hint(w) == GDK_WINDOW_TYPE_HINT_TOOLTIP && gtk_widget_get_mapped(GTK_WIDGET(w))) any = true;
    }
    g_list_free(all);
    return any;
  });
  return shown && *shown;
}

// Where the main window's view starts on the screen.
bool view_origin(GtkShell& shell, int& x, int& y) {
  auto at = platform::gtk::on_loop<std::pair<int, int>>([&shell]() -> platform::ShellResult<std::pair<int, int>> {
    GtkWindow* w = shell.native_window("main");
    GdkWindow* g = w != nullptr ? gtk_widget_get_window(GTK_WIDGET(w)) : nullptr;
    if (g == nullptr) return std::unexpected(std::string("no window"));
    int ox = 0;
    int oy = 0;
    gdk_window_get_origin(g, &ox, &oy);
    return std::pair{ox, oy};
  });
  if (!at) return false;
  x = at->first;
  y = at->second;
  return true;
}

void scenarios(GtkShell& shell, Backend& backend, const std::string& shot, const fs::path& dir) {
  const auto& handle = backend.handle();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return expect(false, "the check reaches the X server");
  const auto move = [display](int x, int y) {
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XSync(display, False);
  };
  expect(eventually(smoke::window_manager_running), "a window manager runs");
  launch_handle_args(handle, {"quillory"}, fs::current_path());
  expect(eventually([] { return page_ready.load(); }), "the page loads in the main window");
  int x = 0;
  int y = 0;
  expect(view_origin(shell, x, y), "the main window is on the screen");

  move(x + 320, y + 120);
  expect(eventually(tooltip_shown), "a title under the resting pointer shows its tooltip");
  move(x + 600, y + 400);
  expect(eventually([] { return !tooltip_shown(); }), "the tooltip goes when the pointer leaves the title");

  // Onto the gear and pressed at once: the view hears of the gear's title
  // only after the press, tells GTK, and GTK asks it for a tooltip once its
  // delay is over. The screen standing still for twice that delay after the
  // gear went says whether a tooltip came.
  const std::string before = (dir / "before.png").string();
  const std::string after = (dir / "after.png").string();
  expect(std::system((shot + " " + before + " --settled >/dev/null").c_str()) == 0, "the screen before the click is taken");
  move(x + 120, y + 120);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
  expect(eventually([] { return gear_gone.load(); }), "the click takes the gear away");
  expect(std::system((shot + " " + after + " --after=" + before + " --still=1000 >/dev/null").c_str()) == 0,
         "the screen shows the gear gone and stands still");
  expect(!tooltip_shown(), "no tooltip shows over the gear's place after the click");

  XCloseDisplay(display);
  app_quit(handle);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tooltip-check SCREENSHOT-TOOL WINDOW-MANAGER [ARG...]\n");
    return 2;
  }
  const std::string shot = argv[1];
  smoke::WindowManager manager(argv + 2);
  smoke::ShellSession session;
  session.app_id = "com.tallowmere.quillory.tooltipcheck";
  session.page = kPage;
  session.dir = fs::temp_directory_path() / ("quillory-tooltip-check-" + std::to_string(::getpid()));
  const fs::path state_file = session.dir / "state" / ".window-state.json";
  session.wrap_invoke = [](platform::InvokeHandler inner) -> platform::InvokeHandler {
    return [inner](platform::Invoke&& invoke) {
      if (invoke.command == "check_ready") {
        page_ready = true;
      } else if (invoke.command == "check_gear_gone") {
        gear_gone = true;
      } else {
        return inner(std::move(invoke));
      }
      invoke.reply(platform::Answer::of_value("null"));
      return true;
    };
  };
  session.ready = [state_file](GtkShell& shell, Backend& backend) { smoke::register_windows(shell, backend, state_file); };
  session.drive = [&shot, dir = session.dir](GtkShell& shell, Backend& backend) { scenarios(shell, backend, shot, dir); };
  session.timed_out = [] { expect(false, "the check did not finish within 120 seconds"); };
  const int code = smoke::run_shell_session(1, argv, std::move(session));
  expect(code == 0, "the loop ends with code 0");
  std::printf("tooltip check: %s\n", smoke::failures == 0 ? "all checks held" : "FAILED");
  return smoke::failures == 0 ? 0 : 1;
}
