// The stack and editor menus under a real X server: the GTK shell with a real
// WebKitGTK window, the real back end and command table, and a small page
// that plays the page's part (answers "editor-menu-request" with
// editor_menu_state unless told not to, and reports the events it gets).
// A driver thread:
//   opens a stack's menu through the stack_menu command, sees the GtkMenu
//   with the stack's entries, chooses "Export…" by activating it, and sees
//   the command answer only then and the page get "stack-menu";
//   right-clicks the page's text area through XTest and sees the web view's
//   menu with the program's entries, chooses "Done editing" and sees the page
//   get "editor-menu-choice"; with the page silent the menu opens without
//   them after the wait; a right click on plain text asks the page nothing.
// Also prints how long the menu took to map with the page answering, and
// with the program's hook off (a second window made without it), for the figures.
// Run under Xvfb (-noreset) without a window manager, in a private D-Bus session.
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/json/value/json_value.h"
#include "desktop/backend/backend.h"
#include "desktop/editor_menu/editor_menu.h"
#include "desktop/platform/gtk/gtk_context_menus.h"
#include "desktop/platform/gtk/gtk_shell.h"
#include "desktop/platform/gtk/main_thread.h"
#include "tests/smoke/check_lines.h"
#include "tests/smoke/page_reports.h"

// Last: Xlib defines macros (Status, None) that clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace fs = std::filesystem;
using namespace quillory;
using namespace quillory::desktop;
using quillory::platform::gtk::GtkShell;
using quillory::platform::gtk::run_on_main;

namespace {

constexpr const char* kPage = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>menus</title></head>
<body style="margin:0">
<textarea id="ed" style="position:absolute;left:20px;top:20px;width:300px;height:150px">edit me</textarea>
<p style="position:absolute;left:20px;top:250px;font-size:40px;margin:0">plain words</p>
<script>
const shell = window.__QUILLORY_SHELL__;
let answer = true;
const saw = (what) => shell.invoke('test_saw', {what});
Promise.all([
  shell.listen('editor-menu-request', (p) => {
    saw('request');
    if (answer) shell.invoke('editor_menu_state',
        {requestId: p.requestId, state: {finish: true, lineNumbers: false, list: 'number', table: null}});
  }),
  shell.listen('editor-menu-choice', (p) => saw('choice:' + p.action)),
  shell.listen('stack-menu', (p) => saw('stack:' + p.action + ':' + p.stackId)),
  shell.listen('test-answer', (on) => { answer = on; saw('answer:' + on); }),
  // The pointer seen over the page: a right click is sent once it has it.
  document.addEventListener('mousemove', () => saw('moved')),
]).then(() => saw('ready'));
</script></body></html>)HTML";

using smoke::eventually;
using smoke::expect;
using smoke::failures;
using Seen = smoke::PageReports;

template <class F>
auto on_main(F f) {
  std::promise<decltype(f())> p;
  auto fut = p.get_future();
  run_on_main([&] { p.set_value(f()); });
  return fut.get();
}

// The labels of a menu's items, submenus' labels included.
std::vector<std::string> labels_of(GtkMenuShell* menu) {
  std::vector<std::string> out;
  if (menu == nullptr) return out;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = children; l != nullptr; l = l->next) {
    if (!GTK_IS_MENU_ITEM(l->data) || GTK_IS_SEPARATOR_MENU_ITEM(l->data)) continue;
    const gchar* label = gtk_menu_item_get_label(GTK_MENU_ITEM(l->data));
    out.emplace_back(label != nullptr ? label : "");
  }
  g_list_free(children);
  return out;
}

bool activate(GtkMenuShell* menu, const std::string& label) {
  if (menu == nullptr) return false;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  bool found = false;
  for (GList* l = children; l != nullptr && !found; l = l->next) {
    if (!GTK_IS_MENU_ITEM(l->data)) continue;
    const gchar* text = gtk_menu_item_get_label(GTK_MENU_ITEM(l->data));
    if (text != nullptr && label == text) {
      gtk_menu_shell_activate_item(menu, GTK_WIDGET(l->data), TRUE);
      found = true;
    }
  }
  g_list_free(children);
  return found;
}

// The menu shown now, if any (main thread).
GtkMenuShell* shown_menu() {
  GtkMenuShell* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l != nullptr; l = l->next) {
    if (gtk_window_get_window_type(GTK_WINDOW(l->data)) != GTK_WINDOW_POPUP) continue;
    if (!gtk_widget_get_mapped(GTK_WIDGET(l->data))) continue;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
    if (child != nullptr && GTK_IS_MENU(child) && gtk_widget_get_mapped(child)) found = GTK_MENU_SHELL(child);
  }
  g_list_free(tops);
  return found;
}

void close_menus() {
  on_main([] {
    if (GtkMenuShell* m = shown_menu()) gtk_menu_shell_deactivate(m);
    return true;
  });
  eventually([] { return on_main([] { return shown_menu() == nullptr; }); });
}

// Right-clicks at a point of the screen; answers how long until a menu was
// mapped (none: no menu within the limit).
std::optional<std::chrono::microseconds> right_click(Display* x, Seen& seen, int at_x, int at_y) {
  Window root = 0, child = 0;
  int rx = -1, ry = -1, wx = 0, wy = 0;
  unsigned int mask = 0;
  XQueryPointer(x, DefaultRootWindow(x), &root, &child, &rx, &ry, &wx, &wy, &mask);
  if (rx != at_x || ry != at_y) {
    const int moves = seen.count("moved");
    XTestFakeMotionEvent(x, -1, at_x, at_y, 0);
    XSync(x, False);
    expect(eventually([&] { return seen.count("moved") > moves; }),
           "the page sees the pointer at " + std::to_string(at_x) + "," + std::to_string(at_y));
  }
  // Pressed and released together, so the release is queued before the menu
  // can show: a release that lands after the menu is up closes it again,
  // and a page that answers at once (a quiet machine) brings the menu up
  // within a few milliseconds of the press.
  const auto started = std::chrono::steady_clock::now();
  XTestFakeButtonEvent(x, 3, True, 0);
  XTestFakeButtonEvent(x, 3, False, 0);
  XSync(x, False);
  std::optional<std::chrono::microseconds> took;
  if (eventually([] { return on_main([] { return shown_menu() != nullptr; }); }, std::chrono::seconds(5))) {
    took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  }
  return took;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
  for (const auto& e : v) {
    if (e == s) return true;
  }
  return false;
}

void scenarios(GtkShell& shell, Backend& backend, Seen& seen) {
  expect(eventually([&] { return seen.count("ready") == 2; }, std::chrono::seconds(30)), "both pages are ready");
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) return expect(false, "the X display opens");
  // No window manager: both windows start at the origin.
  (void)shell.set_position("bare", 660, 0);
  eventually([&] { auto f = shell.frame("bare"); return f && f->window.x >= 660; }, std::chrono::seconds(2));

  // The stack menu: the command waits for the menu, the choice reaches the page.
  std::promise<platform::Answer> answered;
  auto answer = answered.get_future();
  auto handler = backend.invoke_handler();
  (void)handler(platform::Invoke{"stack_menu", "main", R"({"stackId":"01ABC","x":40,"y":60,"claude":true})", false,
                                 [&answered](platform::Answer a) { answered.set_value(std::move(a)); }});
  expect(eventually([] { return on_main([] { return shown_menu() != nullptr; }); }), "the stack menu is shown");
  const auto stack_labels = on_main([] { return labels_of(shown_menu()); });
  expect(stack_labels == std::vector<std::string>{"Export\u2026", "Stack settings\u2026", "Visible to Claude", "Archive stack"},
         "the stack menu holds the stack's entries");
  expect(answer.wait_for(std::chrono::milliseconds(200)) == std::future_status::timeout,
         "the command waits while the menu is open");
  expect(on_main([] { return activate(shown_menu(), "Export\u2026"); }), "\"Export…\" is chosen");
  expect(answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready && answer.get().text == "null",
         "the command answers once the menu has closed");
  expect(eventually([&] { return seen.has("stack:export:01ABC"); }), "the page gets \"stack-menu\" {export, 01ABC}");

  // The editor menu with the page answering.
  auto frame = shell.frame("main");
  const int wx = frame ? frame->window.x : 0, wy = frame ? frame->window.y : 0;
  const auto answered_in = right_click(x, seen, wx + 100, wy + 80);
  expect(answered_in.has_value(), "a right click in the text area opens a menu");
  auto labels = on_main([] { return labels_of(shown_menu()); });
  expect(contains(labels, "Done editing (Ctrl+Enter)") && contains(labels, "Show line numbers") &&
             contains(labels, "List style") && labels.size() > 3,
         "the program's entries follow the web view's own");
  expect(on_main([] { return activate(shown_menu(), "Done editing (Ctrl+Enter)"); }), "\"Done editing\" is chosen");
  expect(eventually([&] { return seen.has("choice:finish"); }), "the page gets \"editor-menu-choice\" {finish}");
  close_menus();

  // The page silent: the menu opens bare after the wait.
  shell.emit_to("main", "test-answer", "false");
  expect(eventually([&] { return seen.has("answer:false"); }), "the page stops answering");
  const int requests = seen.count("request");
  const auto silent_in = right_click(x, seen, wx + 100, wy + 80);
  labels = on_main([] { return labels_of(shown_menu()); });
  expect(silent_in && *silent_in >= std::chrono::milliseconds(200) && !labels.empty() &&
             !contains(labels, "Done editing (Ctrl+Enter)"),
         "with the page silent the menu opens after the wait without the program's entries");
  expect(seen.count("request") == requests + 1, "and the page was asked");
  close_menus();

  // Plain text: the web view's menu at once, the page not asked.
  const int before_plain = seen.count("request");
  const auto plain_in = right_click(x, seen, wx + 60, wy + 270);
  expect(plain_in.has_value(), "a right click on plain text opens the web view's menu");
  close_menus();
  // A request would have been sent to the page before the menu showed, so
  // before an event sent now: once the page has reported this one, it would
  // have reported the request.
  shell.emit_to("main", "test-answer", "true");
  expect(eventually([&] { return seen.has("answer:true"); }), "the page answers again");
  expect(seen.count("request") == before_plain, "and asks the page nothing");

  // Figures: the hook with the page answering at once against the web view's
  // own menu in the window made without the hook.
  auto bare_frame = shell.frame("bare");
  const int bx = bare_frame ? bare_frame->window.x : 660, by = bare_frame ? bare_frame->window.y : 0;
  std::vector<double> hooked, bare;
  for (int i = 0; i < 5; ++i) {
    if (auto t = right_click(x, seen, wx + 100, wy + 80)) hooked.push_back(t->count() / 1000.0);
    close_menus();
    if (auto t = right_click(x, seen, bx + 100, by + 80)) bare.push_back(t->count() / 1000.0);
    close_menus();
  }
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("figure: editor menu mapped in %.1f ms with the page answering, %.1f ms without the hook (ratio %.2f)\n",
              median(hooked), median(bare), median(bare) > 0 ? median(hooked) / median(bare) : 0.0);
  XCloseDisplay(x);
  shell.quit(0);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = fs::temp_directory_path() / ("quillory-menus-check-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  Seen seen;
  Backend backend;
  const std::string page(kPage);

  platform::gtk::ShellConfig config;
  config.app_id = "com.tallowmere.quillory.menuscheck";
  config.pages = [&](std::string_view) {
    return std::optional<platform::PageFile>(platform::PageFile{{page.begin(), page.end()}, "text/html", ""});
  };
  config.invoke = smoke::page_reports_invoke(seen, backend.invoke_handler());
  std::thread driver;
  GtkShell* shell_ptr = nullptr;
  config.on_ready = [&](GtkShell& shell, std::vector<std::string>) {
    backend.start(dir / "Quillory" / "quillory.db", std::shared_ptr<platform::EventTarget>(&shell, [](auto*) {}));
    backend.set_shell_services(nullptr, std::make_shared<platform::gtk::GtkContextMenus>(
                                            [&shell](std::string_view l) { return shell.native_window(l); }));
    const auto& handle = backend.handle();
    auto broker = std::make_shared<EditorMenuBroker>(handle->state<platform::EventTarget>(),
                                                     [&shell](std::function<void()> work) {
                                                       shell.post(std::move(work));
                                                       return true;
                                                     });
    handle->manage(broker);
    shell.set_editor_menu(broker);
    platform::gtk::WindowSettings settings;
    settings.label = "main";
    settings.width = 640;
    settings.height = 400;
    (void)shell.create_window(settings);
    (void)shell.present_window("main");
    // The same page with the hook off, for the figures.
    shell.set_editor_menu(nullptr);
    settings.label = "bare";
    (void)shell.create_window(settings);
    (void)shell.present_window("bare");
    driver = std::thread([&] { scenarios(*shell_ptr, backend, seen); });
    g_timeout_add_seconds(120, [](gpointer) {
      expect(false, "the scenarios did not finish within 120 seconds");
      std::_Exit(1);
      return G_SOURCE_REMOVE;
    }, nullptr);
  };
  GtkShell shell(std::move(config));
  shell_ptr = &shell;
  const int code = shell.run(argc, argv);
  if (driver.joinable()) driver.join();
  backend.shutdown();
  expect(code == 0, "quitting ends the loop with code 0");
  fs::remove_all(dir);
  std::printf("menus check: %s\n", failures == 0 ? "all checks held" : "FAILED");
  return failures == 0 ? 0 : 1;
}
