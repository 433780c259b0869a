// The shell's opener and file chooser under a real X server: the GTK shell
// with a real WebKitGTK window, the real back end and command table, and a
// small page that plays the page's part. A private XDG data and config
// folder makes a small script the handler of https: and mailto: addresses; it
// records what it is given (the user's own folders come before the system's). A driver thread:
//   clicks (XTest) a "_blank" https link and a Ctrl-clicked mailto link and
//   sees the script record both, while the window's page stays where it was;
//   clicks a plain link to another site and sees the page stay and nothing
//   opened;
//   asks attachment_pick_image as the main window, finds GTK's chooser over
//   the window, cancels it with Escape (the answer is null), asks again,
//   types the picture's path into it (Ctrl+L, the path, Enter) and gets the
//   stored picture; a note refers to it, and the page shows it through the
//   attachment scheme.
// Screenshots of the chooser over the window and of the page with the
// picture go to the folder given as the first argument.
// Run under Xvfb (-noreset) without a window manager, in a private D-Bus session.
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/json/value/json_value.h"
#include "desktop/app/attachment_scheme.h"
#include "desktop/backend/backend.h"
#include "desktop/platform/gtk/gtk_shell.h"
#include "desktop/platform/gtk/main_thread.h"
#include "tests/smoke/check_lines.h"
#include "tests/smoke/page_reports.h"
#include "tests/smoke/web_processes.h"

// Last: Xlib defines macros (Status, None) that clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace fs = std::filesystem;
using namespace quillory;
using quillory::platform::gtk::GtkShell;
using quillory::platform::gtk::run_on_main;
using smoke::eventually;
using smoke::expect;
using smoke::failures;
using Seen = smoke::PageReports;

namespace {

constexpr const char* kPage = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>services</title></head>
<body style="margin:0;font:28px sans-serif;background:#fafaf7">
<a id="blank" href="https://example.com/opened" target="_blank" style="position:absolute;left:20px;top:20px">a web page</a>
<a id="mail" href="mailto:ann@example.com" style="position:absolute;left:20px;top:80px">write to Ann</a>
<a id="plain" href="https://example.com/plain" style="position:absolute;left:20px;top:140px">stay here</a>
<div id="note" style="position:absolute;left:320px;top:20px;width:290px;padding:12px;background:#fff;border:1px solid #ddd;border-radius:8px">
<p style="margin:0 0 8px">A note with a picture</p><div id="pic"></div></div>
<script>
const shell = window.__QUILLORY_SHELL__;
const saw = (what) => shell.invoke('test_saw', {what});
// The pointer seen over the page: a click is sent once the page has it.
document.addEventListener('mousemove', () => saw('moved'));
shell.listen('test-show', (hash) => {
  const img = document.createElement('img');
  img.alt = 'Picture';
  img.style.maxWidth = '100%';
  img.onload = () => {
    saw('loaded:' + img.naturalWidth + 'x' + img.naturalHeight);
    // Two frames on, the frame with the picture has been drawn.
    requestAnimationFrame(() => requestAnimationFrame(() => saw('painted')));
  };
  img.onerror = () => saw('failed');
  img.src = 'attachment://localhost/' + hash;
  document.getElementById('pic').replaceChildren(img);
}).then(() => saw('ready'));
</script></body></html>)HTML";

template <class F>
auto on_main(F f) {
  std::promise<decltype(f())> p;
  auto fut = p.get_future();
  run_on_main([&] { p.set_value(f()); });
  return fut.get();
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A handler of https: and mailto: that appends each address to `record`.
void install_handler(const fs::path& home, const fs::path& record) {
  const fs::path apps = home / "data" / "applications";
  fs::create_directories(apps);
  fs::create_directories(home / "config");
  const fs::path script = home / "record-open";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  std::ofstream(apps / "recorder.desktop") << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << script.string()
                                             << " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/mailto;\nNoDisplay=true\n";
  const std::string defaults =
      "[Default Applications]\nx-scheme-handler/https=recorder.desktop\nx-scheme-handler/mailto=recorder.desktop\n";
  std::ofstream(home / "config" / "mimeapps.list") << defaults;
  std::ofstream(apps / "mimeapps.list") << defaults;
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("GTK_USE_PORTAL", "0", 1);
}

// The screen as a PNG.
bool screenshot(const fs::path& out) {
  return on_main([&] {
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    if (shot == nullptr) return false;
    const bool saved = gdk_pixbuf_save(shot, out.c_str(), "png", nullptr, nullptr) != FALSE;
    g_object_unref(shot);
    return saved;
  });
}

// The chooser's window and where it is on screen, when one is shown.
struct Shown {
  bool visible = false;
  int x = 0, y = 0, width = 0, height = 0;
  bool transient_for_main = false;
};

Shown chooser(GtkShell& shell) {
  return on_main([&shell] {
    Shown s;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l != nullptr; l = l->next) {
      if (!GTK_IS_FILE_CHOOSER_DIALOG(l->data) || !gtk_widget_get_mapped(GTK_WIDGET(l->data))) continue;
      GtkWindow* w = GTK_WINDOW(l->data);
      GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w));
      s.visible = g != nullptr;
      if (g != nullptr) gdk_window_get_origin(g, &s.x, &s.y);
      gtk_window_get_size(w, &s.width, &s.height);
      s.transient_for_main = gtk_window_get_transient_for(w) == shell.native_window("main");
    }
    g_list_free(tops);
    return s;
  });
}

// The shown chooser dialog, or null. Main thread.
GtkWindow* chooser_window() {
  GtkWindow* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l != nullptr; l = l->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) found = GTK_WINDOW(l->data);
  }
  g_list_free(tops);
  return found;
}

// Whether keys typed now reach the chooser: without a window manager it
// need not have the focus, but it holds the modal grab, so keys that reach
// any of the program's windows go to it, and its focus widget is on screen.
bool chooser_takes_keys() {
  return on_main([] {
    GtkWindow* w = chooser_window();
    GtkWidget* grab = gtk_grab_get_current();
    GtkWidget* focus = w != nullptr ? gtk_window_get_focus(w) : nullptr;
    return grab != nullptr && gtk_widget_get_toplevel(grab) == GTK_WIDGET(w) && focus != nullptr &&
           gtk_widget_get_mapped(focus) != FALSE;
  });
}

// The text of the chooser's location entry while it has the focus.
std::optional<std::string> location_text() {
  return on_main([]() -> std::optional<std::string> {
    GtkWindow* w = chooser_window();
    GtkWidget* focus = w != nullptr ? gtk_window_get_focus(w) : nullptr;
    if (focus == nullptr || !GTK_IS_ENTRY(focus) || g_strcmp0(G_OBJECT_TYPE_NAME(focus), "GtkFileChooserEntry") != 0 ||
        !gtk_widget_get_mapped(focus)) {
      return std::nullopt;
    }
    return std::string(gtk_entry_get_text(GTK_ENTRY(focus)));
  });
}

// Waits until the chooser has drawn a whole frame from now on: a tick
// callback sees two frames begin, and the first was painted in between.
bool chooser_drawn() {
  auto ticks = std::make_shared<std::atomic<int>>(0);
  const bool asked = on_main([ticks] {
    GtkWindow* w = chooser_window();
    if (w == nullptr) return false;
    gtk_widget_queue_draw(GTK_WIDGET(w));
    gtk_widget_add_tick_callback(GTK_WIDGET(w), [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
      return ++*static_cast<std::shared_ptr<std::atomic<int>>*>(data)->get() < 2 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }, new std::shared_ptr<std::atomic<int>>(ticks), [](gpointer data) {
      delete static_cast<std::shared_ptr<std::atomic<int>>*>(data);
    });
    return true;
  });
  return asked && eventually([&] { return ticks->load() >= 2; });
}

// Where the pointer is on the screen.
std::pair<int, int> pointer(Display* x) {
  Window root = 0, child = 0;
  int rx = -1, ry = -1, wx = 0, wy = 0;
  unsigned int mask = 0;
  XQueryPointer(x, DefaultRootWindow(x), &root, &child, &rx, &ry, &wx, &wy, &mask);
  return {rx, ry};
}

// Clicks a point of the page once the page has seen the pointer get there.
void click(Display* x, Seen& seen, int at_x, int at_y, bool ctrl = false) {
  if (pointer(x) != std::pair(at_x, at_y)) {
    const int moves = seen.count("moved");
    XTestFakeMotionEvent(x, -1, at_x, at_y, 0);
    XSync(x, False);
    expect(eventually([&] { return seen.count("moved") > moves; }),
           "the page sees the pointer at " + std::to_string(at_x) + "," + std::to_string(at_y));
  }
  const KeyCode control = XKeysymToKeycode(x, XK_Control_L);
  if (ctrl) XTestFakeKeyEvent(x, control, True, 0);
  XTestFakeButtonEvent(x, 1, True, 0);
  XTestFakeButtonEvent(x, 1, False, 0);
  if (ctrl) XTestFakeKeyEvent(x, control, False, 0);
  XSync(x, False);
}

void key(Display* x, KeySym sym, bool ctrl = false) {
  const KeyCode control = XKeysymToKeycode(x, XK_Control_L);
  const KeyCode code = XKeysymToKeycode(x, sym);
  if (ctrl) XTestFakeKeyEvent(x, control, True, 0);
  XTestFakeKeyEvent(x, code, True, 0);
  XTestFakeKeyEvent(x, code, False, 0);
  if (ctrl) XTestFakeKeyEvent(x, control, False, 0);
  XSync(x, False);
}

// Types a text of lower-case letters, digits, "/", ".", "-" into the
// chooser's location entry, each key once the entry shows the one before
// (completion may add a selected tail, which the next key replaces).
void type(Display* x, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    KeySym sym = NoSymbol;
    if (c == '/') sym = XK_slash;
    else if (c == '.') sym = XK_period;
    else if (c == '-') sym = XK_minus;
    else sym = XStringToKeysym(std::string(1, c).c_str());
    key(x, sym);
    const std::string typed = text.substr(0, i + 1);
    if (!eventually([&] { return location_text().value_or("").starts_with(typed); })) {
      return expect(false, "the location entry shows " + typed + " (" + location_text().value_or("no entry") + ")");
    }
  }
}

// A small real PNG (a gradient with a frame), made with GdkPixbuf.
bool write_picture(const fs::path& out) {
  GdkPixbuf* pic = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 240, 140);
  const int stride = gdk_pixbuf_get_rowstride(pic);
  guchar* pixels = gdk_pixbuf_get_pixels(pic);
  for (int y = 0; y < 140; ++y) {
    for (int xx = 0; xx < 240; ++xx) {
      guchar* p = pixels + y * stride + xx * 3;
      const bool frame = xx < 5 || y < 5 || xx >= 235 || y >= 135;
      p[0] = frame ? 40 : static_cast<guchar>(80 + xx * 150 / 240);
      p[1] = frame ? 60 : static_cast<guchar>(120 + y * 100 / 140);
      p[2] = frame ? 90 : 200;
    }
  }
  const bool ok = gdk_pixbuf_save(pic, out.c_str(), "png", nullptr, nullptr) != FALSE;
  g_object_unref(pic);
  return ok;
}

platform::Answer call(desktop::Backend& backend, std::string command, std::string body = "{}") {
  auto promise = std::make_shared<std::promise<platform::Answer>>();
  auto future = promise->get_future();
  platform::Invoke invoke{std::move(command), "main", std::move(body), false,
                          [promise](platform::Answer a) { promise->set_value(std::move(a)); }};
  if (!backend.invoke_handler()(std::move(invoke))) return platform::Answer::of_rejection("unknown");
  return future.get();
}

std::future<platform::Answer> call_async(desktop::Backend& backend, std::string command) {
  return std::async(std::launch::async, [&backend, command] { return call(backend, command); });
}

std::string page_uri(GtkShell& shell) {
  (void)shell;
  return on_main([] {
    std::string uri;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l != nullptr; l = l->next) {
      GtkWidget* child = GTK_IS_BIN(l->data) ? gtk_bin_get_child(GTK_BIN(l->data)) : nullptr;
      if (child != nullptr && WEBKIT_IS_WEB_VIEW(child)) {
        const char* u = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(child));
        uri = u != nullptr ? u : "";
      }
    }
    g_list_free(tops);
    return uri;
  });
}

void links(GtkShell& shell, Display* x, Seen& seen, const fs::path& record) {
  const std::string start = page_uri(shell);
  click(x, seen, 40, 35);        // the "_blank" https link
  click(x, seen, 40, 95, true);  // the mailto link, with Ctrl
  const bool both = eventually([&] { return read_text(record).find("mailto:") != std::string::npos &&
                                            read_text(record).find("https:") != std::string::npos; },
                               std::chrono::seconds(15));
  expect(both, "the recorded handler was given both addresses");
  const std::string got = read_text(record);
  expect(got.find("https://example.com/opened\n") != std::string::npos, "the https link went to the browser: " + got);
  expect(got.find("mailto:ann@example.com\n") != std::string::npos, "the mailto link went to the mail program");
  click(x, seen, 40, 155);  // a plain link to another site: the page keeps it
  // Nothing is to come of that click. The "_blank" link clicked after it is
  // decided after it on the window loop and handed to the handler after it:
  // once that second address is recorded, the plain one would have been too.
  click(x, seen, 40, 35);
  expect(eventually([&] {
           const std::string text = read_text(record);
           return text.find("https://example.com/opened\n") != text.rfind("https://example.com/opened\n");
         }, std::chrono::seconds(15)),
         "a link clicked after the plain one is opened");
  expect(read_text(record).find("plain") == std::string::npos, "a plain link opens nothing");
  expect(page_uri(shell) == start, "the window's page stays where it was (" + page_uri(shell) + ")");
}

void chooser_scenario(GtkShell& shell, desktop::Backend& backend, Display* x, Seen& seen, const fs::path& picture,
                      const fs::path& shots) {
  // Cancelled once.
  auto first = call_async(backend, "attachment_pick_image");
  expect(eventually([&] { return chooser(shell).visible; }, std::chrono::seconds(20)), "the chooser is shown");
  // Without a window manager the chooser sits at the origin over all of the
  // window: place it the way a desktop would, so the screenshot shows both.
  on_main([] {
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l != nullptr; l = l->next) {
      if (!GTK_IS_FILE_CHOOSER_DIALOG(l->data)) continue;
      gtk_window_resize(GTK_WINDOW(l->data), 640, 420);
      gtk_window_move(GTK_WINDOW(l->data), 130, 90);
    }
    g_list_free(tops);
    return true;
  });
  // It is resized in the same step as it is moved (to its least size, when
  // that is more).
  const bool placed = eventually([&] {
    const Shown s = chooser(shell);
    return s.x == 130 && s.y == 90;
  });
  Shown shown = chooser(shell);
  expect(placed, "the chooser is placed over the window (" + std::to_string(shown.x) + "," + std::to_string(shown.y) +
                     " " + std::to_string(shown.width) + "x" + std::to_string(shown.height) + ")");
  expect(shown.transient_for_main, "the chooser belongs to the window that asked");
  XTestFakeMotionEvent(x, -1, shown.x + shown.width / 2, shown.y + 20, 0);
  XSync(x, False);
  expect(eventually(chooser_takes_keys), "the chooser takes keys");
  expect(chooser_drawn(), "the placed chooser is drawn");
  expect(screenshot(shots / "chooser-over-window.png"), "screenshot of the chooser over the window");
  key(x, XK_Escape);
  expect(first.wait_for(std::chrono::seconds(10)) == std::future_status::ready, "cancelling answers");
  if (first.valid()) {
    const auto a = first.get();
    expect(a.kind == platform::Answer::Kind::value && a.text == "null", "a cancelled chooser answers null: " + a.text);
  }
  eventually([&] { return !chooser(shell).visible; });

  // The path typed in.
  auto second = call_async(backend, "attachment_pick_image");
  expect(eventually([&] { return chooser(shell).visible; }, std::chrono::seconds(20)), "the chooser is shown again");
  shown = chooser(shell);
  XTestFakeMotionEvent(x, -1, shown.x + shown.width / 2, shown.y + 20, 0);
  XSync(x, False);
  expect(eventually(chooser_takes_keys), "the chooser takes keys again");
  key(x, XK_l, true);
  expect(eventually([] { return location_text().has_value(); }), "Ctrl+L opens the location entry");
  type(x, picture.string());
  // Completion may add to the text as it is typed; Enter goes once the
  // entry holds the path alone.
  expect(eventually([&] { return location_text() == picture.string(); }), "the entry holds the typed path");
  // The first Enter after typing is at times taken by the entry itself
  // (its completion still settling); Enter goes again until the chooser
  // has accepted and gone.
  for (int presses = 0; presses < 10 && chooser(shell).visible; ++presses) {
    key(x, XK_Return);
    eventually([&] { return !chooser(shell).visible; }, std::chrono::seconds(1));
  }
  expect(!chooser(shell).visible, "Enter accepts the typed path");
  const bool answered = second.wait_for(std::chrono::seconds(15)) == std::future_status::ready;
  expect(answered, "the chooser answers the typed path");
  if (!answered) return;
  const auto a = second.get();
  const auto record = nlohmann::json::parse(a.text, nullptr, false);
  const bool stored = a.kind == platform::Answer::Kind::value && record.is_object() && record.contains("hash");
  expect(stored, "the picture lands in the store: " + a.text);
  if (!stored) return;
  const std::string hash = record["hash"];
  expect(record["bytes"] == static_cast<std::int64_t>(fs::file_size(picture)), "the whole file was stored");

  const auto stacks = nlohmann::json::parse(call(backend, "stack_list", R"({"includeArchived":false})").text);
  nlohmann::json note = {{"stackId", stacks[0]["id"]},
                         {"new", {{"html", "<p>A note with a picture</p><img src=\"attachment://" + hash + "\">"},
                                  {"color", nullptr}, {"kind", nullptr}, {"dueAt", nullptr}, {"createdAt", nullptr},
                                  {"hashtags", false}}}};
  const auto made = call(backend, "note_create", note.dump());
  expect(made.kind == platform::Answer::Kind::value, "a note refers to the picture");
  shell.emit("test-show", nlohmann::json(hash).dump());
  expect(eventually([&] { return seen.starting("loaded:").has_value() || seen.starting("failed").has_value(); }),
         "the page asked for the picture");
  expect(seen.starting("loaded:") == std::optional<std::string>("loaded:240x140"),
         "the page shows the picture through the attachment scheme");
  expect(eventually([&] { return seen.has("painted"); }), "the page has drawn the picture");
  expect(screenshot(shots / "note-with-picture.png"), "screenshot of the note with its picture");
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path shots = argc > 1 ? fs::path(argv[1]) : fs::current_path();
  fs::create_directories(shots);
  const fs::path dir = fs::temp_directory_path() / ("qservicescheck" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path record = dir / "opened.txt";
  install_handler(dir / "home", record);
  const fs::path picture = dir / "pick.png";

  Seen seen;
  desktop::Backend backend;
  const std::string page(kPage);
  platform::gtk::ShellConfig config;
  config.app_id = "com.tallowmere.quillory.servicescheck";
  config.pages = [&](std::string_view) {
    return std::optional<platform::PageFile>(platform::PageFile{{page.begin(), page.end()}, "text/html", ""});
  };
  config.attachment = [&backend](const platform::SchemeRequest& r) {
    const auto app = backend.app();
    return desktop::attachment_scheme_answer(app.get(), r);
  };
  config.invoke = smoke::page_reports_invoke(seen, backend.invoke_handler());
  std::thread driver;
  GtkShell* shell_ptr = nullptr;
  config.on_ready = [&](GtkShell& shell, std::vector<std::string>) {
    expect(write_picture(picture), "the picture file is written");
    backend.start(dir / "Quillory" / "quillory.db", std::shared_ptr<platform::EventTarget>(&shell, [](auto*) {}));
    backend.set_shell_services(nullptr, nullptr, shell.dialogs());
    platform::gtk::WindowSettings settings;
    settings.label = "main";
    settings.width = 900;
    settings.height = 600;
    (void)shell.create_window(settings);
    (void)shell.present_window("main");
    driver = std::thread([&] {
      GtkShell& s = *shell_ptr;
      expect(eventually([&] { return seen.starting("ready").has_value(); }, std::chrono::seconds(30)), "the page is ready");
      Display* x = XOpenDisplay(nullptr);
      if (x == nullptr) {
        expect(false, "the X display opens");
      } else {
        links(s, x, seen, record);
        chooser_scenario(s, backend, x, seen, picture, shots);
        XCloseDisplay(x);
      }
      s.quit(0);
    });
    g_timeout_add_seconds(150, [](gpointer) {
      expect(false, "the scenarios did not finish within 150 seconds");
      std::_Exit(1);
      return G_SOURCE_REMOVE;
    }, nullptr);
  };
  GtkShell shell(std::move(config));
  shell_ptr = &shell;
  const int code = shell.run(argc > 0 ? 1 : 0, argv);
  if (driver.joinable()) driver.join();
  backend.shutdown();
  expect(code == 0, "quitting ends the loop with code 0");
  quillory::smoke::end_web_processes();
  fs::remove_all(dir);
  std::printf("shell services check: %s\n", failures == 0 ? "all checks held" : "FAILED");
  return failures == 0 ? 0 : 1;
}
