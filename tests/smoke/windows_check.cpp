// The windows under a real X server: the GTK shell with real WebKitGTK
// windows, the real back end over a store in a temporary folder, and a small
// page that plays the page's part (answers "flush-request" with flush_done
// and "pop-handoff" with its text, reports a new Pop page with pop_opened,
// takes the note to open). A driver thread runs the scenarios through the
// desktop code and reads the windows back through GDK:
//   the main window is first mapped at its saved place, not where a new
//   window lands, and is in reach, a window pushed off screen comes back on
//   a display change, the Pop window opens centred under the pointer and
//   shows when its page reports, clicking away to another window hides it and
//   keeps its text, closing the main window flushes (acknowledged) and
//   destroys it, an open-note request makes a new main window whose page
//   takes the id, and quitting ends the loop with code 0.
// Run under Xvfb without a window manager, in a private D-Bus session.
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/launch/launch.h"
#include "desktop/logging/log.h"
#include "desktop/open_note/open_note.h"
#include "desktop/platform/gtk/gtk_shell.h"
#include "desktop/platform/gtk/main_thread.h"
#include "desktop/pop/pop_state.h"
#include "desktop/pop/pop_window.h"
#include "desktop/pop/window_events.h"
#include "desktop/windows/main_window_close.h"
#include "desktop/windows/main_window_placement.h"
#include "desktop/windows/window_state_file.h"
#include "tests/smoke/check_lines.h"
#include "tests/smoke/shell_session.h"

namespace fs = std::filesystem;
using namespace quillory;
using namespace quillory::desktop;
using quillory::platform::gtk::GtkShell;

using quillory::smoke::eventually;

namespace {

constexpr const char* kPage = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>check</title></head>
<body style="background:#4f46e5"><div id="t">page</div><script>
const shell = window.__QUILLORY_SHELL__;
const pop = location.search.includes('w=pop');
if (pop) {
  shell.listen('pop-handoff', ({id}) => shell.invoke('pop_handoff', {id, html: '<p>kept text</p>', vault: false, stackId: null}));
  shell.listen('pop-opened', () => shell.invoke('pop_opened'));
  shell.invoke('pop_opened');
} else {
  shell.listen('flush-request', ({id}) => shell.invoke('flush_done', {id}));
  shell.listen('open-note', () => shell.invoke('take_open_note'));
  shell.invoke('take_open_note');
}
</script></body></html>)HTML";

struct Check {
  std::atomic<int> failures{0};
  std::mutex mutex;
  std::vector<std::string> taken_notes;

  void expect(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) ++failures;
  }
};

// Where the main window asked to be as it was first mapped.
struct FirstMap {
  std::mutex mutex;
  std::optional<GdkRectangle> at;

  static gboolean on_map(GSignalInvocationHint*, guint, const GValue* params, gpointer data) {
    auto* self = static_cast<FirstMap*>(data);
    auto* widget = static_cast<GtkWidget*>(g_value_get_object(&params[0]));
    if (!GTK_IS_WINDOW(widget) || g_strcmp0(gtk_window_get_title(GTK_WINDOW(widget)), "Quillory") != 0) return TRUE;
    GdkRectangle r{};
    gtk_window_get_position(GTK_WINDOW(widget), &r.x, &r.y);
    gtk_window_get_size(GTK_WINDOW(widget), &r.width, &r.height);
    std::lock_guard lock(self->mutex);
    if (!self->at) self->at = r;
    return TRUE;
  }
  std::optional<GdkRectangle> seen() {
    std::lock_guard lock(mutex);
    return at;
  }
};

bool visible(GtkShell& shell, const char* label) {
  auto v = shell.is_visible(label);
  return v && *v;
}

// Another application's window, to click away to.
GtkWidget* other_window = nullptr;

void focus_other_window() {
  quillory::platform::gtk::run_on_main([] {
    if (other_window == nullptr) {
      other_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      gtk_window_set_default_size(GTK_WINDOW(other_window), 200, 100);
      gtk_window_move(GTK_WINDOW(other_window), 10, 10);
    }
    gtk_widget_show(other_window);
    gtk_window_present(GTK_WINDOW(other_window));
  });
}

void scenarios(GtkShell& shell, Backend& backend, Check& check) {
  const auto& handle = backend.handle();
  LogCapture log;

  // The main window opens on the screen (1280 x 800) at its saved place
  // (written before the start), and is in reach.
  static FirstMap first_map;
  quillory::platform::gtk::run_on_main([] {
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, FirstMap::on_map, &first_map, nullptr);
  });
  launch_handle_args(handle, {"quillory"}, fs::current_path());
  check.expect(eventually([&] { return visible(shell, "main"); }), "the main window opens at launch");
  const auto mapped = first_map.seen();
  check.expect(mapped && mapped->x == 300 && mapped->y == 200 && mapped->width == 1000 && mapped->height == 700,
               "the main window is first shown at its saved place (" +
                   (mapped ? std::to_string(mapped->x) + "," + std::to_string(mapped->y) + " " +
                                 std::to_string(mapped->width) + "x" + std::to_string(mapped->height)
                           : std::string("never mapped")) +
                   ")");
  auto frame = shell.frame("main");
  check.expect(frame && frame->window.x >= 0 && frame->window.x + 100 <= 1280 && frame->window.y >= 0,
               "the main window opens in reach");

  // Pushed off screen, a display change brings it back.
  (void)shell.set_position("main", 4000, 3000);
  eventually([&] { auto f = shell.frame("main"); return f && f->window.x > 1280; }, std::chrono::seconds(2));
  (void)window_event_dispatch(handle, "main", platform::WindowEventKind::displays_changed);
  check.expect(eventually([&] {
                 auto f = shell.frame("main");
                 return f && f->window.x >= 0 && f->window.x < 1280 && f->window.y < 800;
               }),
               "an out-of-reach main window is brought back on a display change");

  // The Pop window: centred in the work area, shown once its page reports.
  pop_window_open(handle);
  check.expect(eventually([&] { return visible(shell, "pop"); }), "the Pop window shows when its page reports");
  auto pop_frame = shell.frame("pop");
  auto monitors = shell.monitors();
  if (pop_frame && monitors && !monitors->empty()) {
    const auto& work = monitors->front().work;
    const int want_x = work.x + (static_cast<int>(work.width) - static_cast<int>(pop_frame->visible.width)) / 2;
    const int want_y = work.y + (static_cast<int>(work.height) - static_cast<int>(pop_frame->visible.height)) / 2;
    check.expect(std::abs(pop_frame->visible.x - want_x) <= 1 && std::abs(pop_frame->visible.y - want_y) <= 1,
                 "the Pop window is centred in the work area (" + std::to_string(pop_frame->visible.x) + "," +
                     std::to_string(pop_frame->visible.y) + ")");
    check.expect(pop_frame->visible.width == 560 && pop_frame->visible.height == 300, "the Pop window is 560 x 300");
  } else {
    check.expect(false, "the Pop window's frame and the monitors can be read");
  }

  // Clicking away to another window hides it and keeps its text: away
  // from it once it has had the focus.
  check.expect(eventually([&] {
                 auto active = quillory::platform::gtk::on_loop<bool>([&shell]() -> platform::ShellResult<bool> {
                   GtkWindow* pop = shell.native_window("pop");
                   return pop != nullptr && gtk_window_is_active(pop) != FALSE;
                 });
                 return active && *active;
               }),
               "the Pop window has the focus");
  focus_other_window();
  check.expect(eventually([&] { return !shell.window_exists("pop"); }),
               "clicking away hides the Pop window and destroys it (not kept warm)");
  auto state = handle->state<PopState>();
  {
    std::lock_guard lock(state->capture_mutex);
    check.expect(state->kept && state->kept->html == "<p>kept text</p>", "the Pop window's text is kept");
  }

  // Closing the main window to the tray: flushed, acknowledged, destroyed.
  const auto started = std::chrono::steady_clock::now();
  quillory::platform::gtk::run_on_main([] {
    for (GList* l = gtk_window_list_toplevels(); l != nullptr; l = l->next) {
      if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "Quillory") == 0) gtk_window_close(GTK_WINDOW(l->data));
    }
  });
  check.expect(eventually([&] { return !shell.window_exists("main"); }), "closing the main window destroys it");
  check.expect(std::chrono::steady_clock::now() - started < std::chrono::milliseconds(2900) &&
                   log.count("the main window did not acknowledge its flush within 3000 ms, and went anyway") == 0,
               "the page acknowledged its flush");

  // The open-note hand-over with the main window absent.
  open_note_request(handle, "note-42");
  check.expect(eventually([&] {
                 std::lock_guard lock(check.mutex);
                 for (const auto& n : check.taken_notes) {
                   if (n == "\"note-42\"") return true;
                 }
                 return false;
               }),
               "a new main page takes the note to open");

  app_quit(handle);
}

}  // namespace

int main(int argc, char** argv) {
  Check check;
  smoke::ShellSession session;
  session.app_id = "com.tallowmere.quillory.windowscheck";
  session.page = kPage;
  session.dir = fs::temp_directory_path() / ("quillory-windows-check-" + std::to_string(::getpid()));
  const fs::path state_file = session.dir / "state" / ".window-state.json";
  if (auto written = window_state_write(state_file, "main", {300, 200, 1000, 700, false, false}); !written) {
    check.expect(false, "the saved place is written: " + written.error());
  }
  session.wrap_invoke = [&check](platform::InvokeHandler inner) -> platform::InvokeHandler {
    return [&check, inner](platform::Invoke&& invoke) {
      if (invoke.command == "take_open_note") {
        auto reply = std::move(invoke.reply);
        invoke.reply = [&check, reply](platform::Answer a) {
          {
            std::lock_guard lock(check.mutex);
            check.taken_notes.push_back(a.text);
          }
          reply(std::move(a));
        };
      }
      return inner(std::move(invoke));
    };
  };
  session.ready = [state_file](GtkShell& shell, Backend& backend) {
    smoke::register_windows(shell, backend, state_file);
  };
  session.drive = [&](GtkShell& shell, Backend& backend) { scenarios(shell, backend, check); };
  session.on_exit = [](Backend& backend) {
    if (auto pop = backend.handle()->state<PopState>()) pop_capture_clear(*pop);
  };
  session.timed_out = [&check] { check.expect(false, "the scenarios did not finish within 120 seconds"); };
  const int code = smoke::run_shell_session(argc, argv, std::move(session));
  check.expect(code == 0, "quitting ends the loop with code 0");
  std::printf("windows check: %s\n", check.failures == 0 ? "all checks held" : "FAILED");
  return check.failures == 0 ? 0 : 1;
}
