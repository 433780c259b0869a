// The web view's tooltips under a real X server and a window manager
// (metacity), with the pointer moved and clicked through XTest:
//   a title under a resting pointer shows its tooltip;
//   a button clicked at once, which the click takes away (as the settings
//   gear is while the settings show), shows no tooltip over what took its
//   place, though the view heard of its title only after the press.
// Run as: x-session ... -- tooltip-check WINDOW-MANAGER [ARG...]
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>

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

// What GTK and the main view did about its tooltip, each step numbered in the
// order it came: the view heard of a title under the pointer (its
// has-tooltip went on) or lost it (off), and GTK, its delay over, asked the
// view for the tooltip it would show (query-tooltip from GTK's popup timer;
// the tooltip shows, or not, in the same loop turn). GTK also asks at once
// on each motion, but shows nothing from that answer.
struct TooltipTrace {
  std::atomic<int> steps{0};
  std::atomic<int> heard{0};
  std::atomic<int> lost{0};
  std::atomic<int> popped{0};
};
TooltipTrace trace;
GtkWidget* main_view = nullptr;  // the loop's

gboolean on_query_tooltip(GSignalInvocationHint*, guint n, const GValue* params, gpointer) {
  GSource* from = g_main_current_source();
  const char* name = from != nullptr ? g_source_get_name(from) : nullptr;
  if (n > 0 && g_value_get_object(&params[0]) == main_view && name != nullptr &&
      std::string_view(name) == "[gtk+] tooltip_popup_timeout") {
    trace.popped = ++trace.steps;
  }
  return TRUE;  // keep the hook
}

void on_has_tooltip(GObject* view, GParamSpec*, gpointer) {
  (gtk_widget_get_has_tooltip(GTK_WIDGET(view)) ? trace.heard : trace.lost) = ++trace.steps;
}

// Follows the main view's tooltip from now on (the hook sees every query,
// also one the program stops before the view answers it).
bool trace_main_view(GtkShell& shell) {
  auto done = platform::gtk::on_loop<bool>([&shell]() -> platform::ShellResult<bool> {
    GtkWindow* w = shell.native_window("main");
    GtkWidget* child = w != nullptr ? gtk_bin_get_child(GTK_BIN(w)) : nullptr;
    if (child == nullptr || !WEBKIT_IS_WEB_VIEW(child)) return false;
    main_view = child;
    g_signal_add_emission_hook(g_signal_lookup("query-tooltip", GTK_TYPE_WIDGET), 0, on_query_tooltip, nullptr,
                               nullptr);
    g_signal_connect(child, "notify::has-tooltip", G_CALLBACK(on_has_tooltip), nullptr);
    return true;
  });
  return done && *done;
}

// Runs `send` while the window loop waits, so that what it sends reaches GTK
// together and in one go: the view's web process can answer the first event
// only after GTK has taken the last.
bool with_loop_held(const std::function<void()>& send) {
  auto held = std::make_shared<std::promise<void>>();
  auto release = std::make_shared<std::promise<void>>();
  auto released = release->get_future().share();
  auto waiting = held->get_future();
  platform::gtk::run_on_main([held, released] {
    held->set_value();
    (void)released.wait_for(std::chrono::seconds(10));
  });
  const bool ok = waiting.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (ok) send();
  release->set_value();
  return ok;
}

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

void scenarios(GtkShell& shell, Backend& backend) {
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
  expect(trace_main_view(shell), "the main window's view is followed");

  move(x + 320, y + 120);
  expect(eventually(tooltip_shown), "a title under the resting pointer shows its tooltip");
  move(x + 600, y + 400);
  expect(eventually([] { return !tooltip_shown(); }), "the tooltip goes when the pointer leaves the title");
  expect(eventually([] { return trace.lost > trace.heard; }), "the view no longer holds a title");

  // Onto the gear and pressed at once: GTK takes the press before the view
  // hears of the gear's title, which then asks GTK for a tooltip; GTK asks
  // the view again once its delay is over, and that answer would show.
  const int before = trace.steps;
  const bool sent = with_loop_held([&] {
    XTestFakeMotionEvent(display, DefaultScreen(display), x + 120, y + 120, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
  });
  expect(sent, "the move and the click reach GTK together");
  expect(eventually([] { return gear_gone.load(); }), "the click takes the gear away");
  expect(eventually([before] { return trace.heard > before; }), "the view hears of the gear's title after the press");
  expect(eventually([] { return trace.popped > trace.heard || trace.lost > trace.heard; }),
         "GTK's delay is over and it asks the view for the tooltip to show");
  expect(!tooltip_shown(), "no tooltip shows over the gear's place after the click");

  XCloseDisplay(display);
  app_quit(handle);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tooltip-check WINDOW-MANAGER [ARG...]\n");
    return 2;
  }
  smoke::WindowManager manager(argv + 1);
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
  session.drive = [](GtkShell& shell, Backend& backend) { scenarios(shell, backend); };
  session.timed_out = [] { expect(false, "the check did not finish within 120 seconds"); };
  const int code = smoke::run_shell_session(1, argv, std::move(session));
  expect(code == 0, "the loop ends with code 0");
  std::printf("tooltip check: %s\n", smoke::failures == 0 ? "all checks held" : "FAILED");
  return smoke::failures == 0 ? 0 : 1;
}
