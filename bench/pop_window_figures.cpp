// The Pop window's figures in real windows (run by bench/window-figures under
// its Xvfb and D-Bus session, no window manager):
//   1. showing a hidden warm Pop window, from the open request to the window
//      mapped and focused, against a bare gtk_widget_show + gtk_window_present
//      of the same window, in turn (target: at most 3x);
//   2. making the Pop window up to its first show (the page's pop_opened
//      answered, the window focused), against a bare WebKitGTK window loading
//      the same page to "load-finished" (target: at most 1.3x);
//   3. the stress run: open / click-away / destroy cycles with keepPopWarm
//      off (200 unless a count is given): one Pop window at a time, every
//      hand-off delivered or logged, no window or web process left, and the
//      resident memory at the end within 10 % of that after cycle 20.
// The ratios compare best times, as the other figures do: on a shared
// machine the slow runs measure the neighbours, the best one the code; the
// medians are printed beside them. Exits 0 when every check held.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/settings/general_settings.h"
#include "desktop/app/accessors.h"
#include "desktop/backend/backend.h"
#include "desktop/launch/desktop_states.h"
#include "desktop/logging/log.h"
#include "desktop/platform/gtk/gtk_shell.h"
#include "desktop/platform/gtk/main_thread.h"
#include "desktop/pop/pop_state.h"
#include "desktop/pop/pop_window.h"
#include "desktop/pop/window_events.h"

namespace fs = std::filesystem;
using namespace quillory;
using namespace quillory::desktop;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kPage = R"HTML(<!doctype html><html><head><meta charset="utf-8"></head><body>
<textarea id="t">a note</textarea><script>
const shell = window.__QUILLORY_SHELL__;
if (shell) {
  shell.listen('pop-handoff', (id) => shell.invoke('pop_handoff', {id, html: '<p>kept</p>', vault: false, stackId: null}));
  shell.listen('pop-opened', () => shell.invoke('pop_opened'));
  shell.invoke('pop_opened');
}
</script></body></html>)HTML";

// The moment the Pop window last took the focus.
struct FocusClock {
  std::mutex mutex;
  std::condition_variable cv;
  std::uint64_t count = 0;
  Clock::time_point last;

  void focused() {
    {
      std::lock_guard lock(mutex);
      ++count;
      last = Clock::now();
    }
    cv.notify_all();
  }
  std::uint64_t seen() {
    std::lock_guard lock(mutex);
    return count;
  }
  // Waits for a focus after `before`; answers its moment. The limit is
  // generous: a loaded machine makes a new web view slow to come.
  std::optional<Clock::time_point> wait_after(std::uint64_t before) {
    std::unique_lock lock(mutex);
    if (!cv.wait_for(lock, std::chrono::seconds(30), [&] { return count > before; })) return std::nullopt;
    return last;
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double best(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// One figure's line: best times, their ratio against the target, medians.
bool report(const char* what, const std::vector<double>& ours, const std::vector<double>& bare, double target) {
  const double ratio = best(ours) / std::max(best(bare), 0.001);
  std::printf("%s, %zu runs each: best ours %.2f ms, bare %.2f ms, ratio %.2fx (target <= %.1fx: %s); "
              "medians %.2f ms and %.2f ms (%.2fx)\n",
              what, ours.size(), best(ours), best(bare), ratio, target, ratio <= target ? "met" : "MISSED",
              median(ours), median(bare), median(ours) / std::max(median(bare), 0.001));
  return ratio <= target;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

int web_processes() {
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::ifstream stat(e.path() / "stat");
    std::string pid, comm, state, ppid;
    if (!(stat >> pid >> comm >> state >> ppid)) continue;
    if (ppid == std::to_string(::getpid()) && comm.find("WebKitWebProces") != std::string::npos) ++n;
  }
  return n;
}

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

GtkWidget* other_window = nullptr;

void focus_other() {
  platform::gtk::run_on_main([] {
    if (other_window == nullptr) {
      other_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      gtk_window_set_default_size(GTK_WINDOW(other_window), 100, 100);
    }
    gtk_widget_show(other_window);
    gtk_window_present(GTK_WINDOW(other_window));
  });
}

void on_main_wait(std::function<void()> work) {
  std::promise<void> done;
  auto f = done.get_future();
  platform::gtk::run_on_main([&] {
    work();
    done.set_value();
  });
  f.wait();
}

void set_keep_warm(AppState& app, bool on) {
  GeneralSettingsPatch patch;
  patch.keep_pop_warm = on;
  (void)app_write(app, {}, [&](const Store& s) { return general_settings_set(s, patch); });
}

GtkWindow* find_toplevel(const char* title) {
  GtkWindow* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l != nullptr; l = l->next) {
    if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), title) == 0) found = GTK_WINDOW(l->data);
  }
  g_list_free(all);
  return found;
}

int figures(platform::gtk::GtkShell& shell, Backend& backend, FocusClock& focus, int cycles) {
  const auto& handle = backend.handle();
  auto app = handle->state<AppState>();
  wait_until([&] { return app && app->store.read_blocking().store() != nullptr; });
  int failures = 0;
  auto check = [&](bool ok, const std::string& what) {
    std::printf("  %s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) ++failures;
  };

  // 1. Warm show against a bare show + present of the same window.
  set_keep_warm(*app, true);
  pop_window_open(handle);
  wait_until([&] { auto v = shell.is_visible("pop"); return v && *v; });
  std::vector<double> ours, bare;
  for (int i = 0; i < 30; ++i) {
    for (int side = 0; side < 2; ++side) {
      focus_other();
      (void)shell.hide("pop");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the click-away's own hide settles
      const auto before = focus.seen();
      const auto t0 = Clock::now();
      if (side == 0) {
        pop_window_open(handle);
      } else {
        platform::gtk::run_on_main([] {
          if (GtkWindow* w = find_toplevel("Pop a note")) {
            gtk_widget_show(GTK_WIDGET(w));
            gtk_window_present(w);
          }
        });
      }
      auto t1 = focus.wait_after(before);
      if (t1) (side == 0 ? ours : bare).push_back(ms(*t1 - t0));
    }
  }
  check(report("warm Pop show, request to mapped and focused, against a bare show and present", ours, bare, 3),
        "warm show within its target");

  // 2. Create to first show against a bare WebKitGTK window loading the page.
  set_keep_warm(*app, false);
  focus_other();
  wait_until([&] { return !shell.window_exists("pop"); });
  if (shell.window_exists("pop")) (void)shell.destroy("pop");
  wait_until([&] { return !shell.window_exists("pop"); });
  std::vector<double> create_ours, create_bare;
  for (int i = 0; i < 8; ++i) {
    const auto before = focus.seen();
    const auto t0 = Clock::now();
    pop_window_open(handle);
    if (auto t1 = focus.wait_after(before)) create_ours.push_back(ms(*t1 - t0));
    (void)shell.destroy("pop");
    wait_until([&] { return !shell.window_exists("pop"); });

    std::promise<Clock::time_point> loaded;
    auto done = loaded.get_future();
    const auto b0 = Clock::now();
    GtkWidget* bare_window = nullptr;
    platform::gtk::run_on_main([&] {
      bare_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      gtk_window_set_default_size(GTK_WINDOW(bare_window), 560, 300);
      GtkWidget* view = webkit_web_view_new();
      gtk_container_add(GTK_CONTAINER(bare_window), view);
      g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer p) {
                         if (e == WEBKIT_LOAD_FINISHED) static_cast<std::promise<Clock::time_point>*>(p)->set_value(Clock::now());
                       }),
                       &loaded);
      gtk_widget_show_all(bare_window);
      webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "quillory://localhost/");
    });
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) create_bare.push_back(ms(done.get() - b0));
    on_main_wait([&] { gtk_widget_destroy(bare_window); });
  }
  check(report("Pop create to first show, against a bare WebKitGTK window to load-finished", create_ours, create_bare,
               1.3),
        "create to first show within its target");

  // 3. Stress: open, click away, destroyed.
  LogCapture log;
  long rss_20 = 0;
  int more_than_one = 0;
  int handoffs = 0;
  int delivered = 0;
  auto pop_state = handle->state<PopState>();
  auto pops_now = [&] {
    int pops = 0;
    on_main_wait([&] {
      GList* all = gtk_window_list_toplevels();
      for (GList* l = all; l != nullptr; l = l->next) {
        if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "Pop a note") == 0) ++pops;
      }
      g_list_free(all);
    });
    return pops;
  };
  int web_processes_shown = 0;  // while a Pop window is shown: the count below is worth checking
  for (int i = 1; i <= cycles; ++i) {
    // Clicked away only once shown and focused, as a user would.
    const auto before = focus.seen();
    pop_window_open(handle);
    if (!focus.wait_after(before)) {
      std::printf("  cycle %d: the Pop window was not shown and focused within 30 s\n", i);
      break;
    }
    if (pops_now() != 1) ++more_than_one;
    if (i == 1) web_processes_shown = web_processes();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    focus_other();
    if (!wait_until([&] { return !shell.window_exists("pop"); })) {
      std::printf("  cycle %d: the Pop window was still there 10 s after the click-away\n", i);
      break;
    }
    ++handoffs;
    if (auto kept = pop_capture_take(*pop_state); kept && kept->html == "<p>kept</p>") ++delivered;
    if (pops_now() != 0) ++more_than_one;
    if (i == 20) rss_20 = resident_kib();
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long rss_end = resident_kib();
  const std::size_t missing = log.count("the Pop window did not hand over its text within 3000 ms, and went without it");
  std::printf("stress, %d open / click-away / destroy cycles (keepPopWarm off): %d completed, resident %ld KiB after "
              "cycle 20, %ld KiB at the end (%+.1f%%)\n",
              cycles, handoffs, rss_20, rss_end, rss_20 > 0 ? 100.0 * (rss_end - rss_20) / rss_20 : 0.0);
  check(handoffs == cycles, "every cycle completed");
  check(more_than_one == 0, "one Pop window at a time");
  check(static_cast<std::size_t>(delivered) + missing == static_cast<std::size_t>(handoffs),
        "every hand-off delivered or logged (" + std::to_string(delivered) + " delivered, " + std::to_string(missing) +
            " logged)");
  check(!shell.window_exists("pop"), "no Pop window left");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const int processes = web_processes();
  check(web_processes_shown >= 1 && processes <= 1,
        "no web process left but the main context's own (" + std::to_string(web_processes_shown) +
            " while shown, " + std::to_string(processes) + " at the end)");
  check(rss_20 == 0 || rss_end <= rss_20 * 11 / 10, "memory within 10% of that after cycle 20");
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::atoi(argv[1]) : 200;
  const fs::path dir = fs::temp_directory_path() / ("quillory-pop-figures-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  Backend backend;
  FocusClock focus;
  const std::string page(kPage);
  int failures = 0;

  platform::gtk::ShellConfig config;
  config.app_id = "com.tallowmere.quillory.popfigures";
  config.pages = [&](std::string_view) {
    return std::optional<platform::PageFile>(platform::PageFile{{page.begin(), page.end()}, "text/html", ""});
  };
  config.invoke = backend.invoke_handler();
  std::thread driver;
  platform::gtk::GtkShell* shell_ptr = nullptr;
  config.on_ready = [&](platform::gtk::GtkShell& shell, std::vector<std::string>) {
    backend.start(dir / "Quillory" / "quillory.db", std::shared_ptr<platform::EventTarget>(&shell, [](auto*) {}));
    const auto& handle = backend.handle();
    handle->manage(std::shared_ptr<platform::WindowShell>(&shell, [](auto*) {}));
    desktop_states_register(*handle, std::nullopt);
    std::weak_ptr<AppHandle> weak = handle;
    shell.set_window_events([weak, &focus](std::string_view label, platform::WindowEventKind kind) {
      if (label == "pop" && kind == platform::WindowEventKind::focused) focus.focused();
      auto h = weak.lock();
      return h ? window_event_dispatch(h, label, kind) : false;
    });
    driver = std::thread([&] {
      failures = figures(*shell_ptr, backend, focus, cycles);
      shell_ptr->quit(0);
    });
  };
  platform::gtk::GtkShell shell(std::move(config));
  shell_ptr = &shell;
  (void)shell.run(argc > 1 ? 1 : argc, argv);
  if (driver.joinable()) driver.join();
  backend.shutdown();
  fs::remove_all(dir);
  return failures == 0 ? 0 : 1;
}
