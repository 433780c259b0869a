// Reopening the main window from the tray with a 10,000-note stack open: the
// real program (its back end, shell and windows) on a fresh data folder
// seeded with the stack, a tray host of its own on the session bus (the
// program hides to the tray only while one is there), and one more
// same-origin script on the main page, bench/tray_reopen_page.js, which
// reports the frames a user would see. Each run closes the window as a
// window manager's close button does (it hides to the tray), leaves it
// hidden for a while, chooses "Open Quillory" in the tray menu and times:
//   window   the new window mapped on the X server;
//   script   the page's documents parsed (its load began at "load");
//   index    the stack's listing (stream_index) answered;
//   cards    the first frame with cards, loaded or not;
//   filled   the first frame with cards and none waiting for its note.
// The hidden time is longer than the program's rest interval, so every run
// reopens a program that has handed back its caches, as a user coming back
// to it later meets it (TRAY_REOPEN_PAUSE=seconds changes it).
// usage: tray-reopen-figures [RUNS]   (under Xvfb and a private D-Bus session)
// Exits 0 when every run was measured (a missed target is printed, not
// failed), 1 when a step never came.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/bench_store.h"
#include "core/notes/note_create.h"
#include "core/notes/note_tags.h"
#include "desktop/main/run.h"
#include "desktop/platform/gtk/gtk_shell.h"
#include "tests/desktop_services/session_services.h"

// Last: Xlib defines macros (Status, None, Bool) that the headers above use as names.
#include <X11/Xlib.h>

#include "tests/smoke/x_windows.h"

namespace fs = std::filesystem;
using quillory::platform::Answer;
using quillory::platform::Invoke;
using quillory::platform::PageFile;
using quillory::platform::gtk::GtkShell;
using quillory::platform::gtk::ShellConfig;
using Clock = std::chrono::system_clock;

namespace {

constexpr int kNotes = 10'000;
constexpr const char* kStack = "01HTRAYREOPENSTACK00000000";
constexpr std::string_view kScriptPath = "tray-reopen.js";
// A same-origin script file: the page's policy admits it where inline script would be refused.
constexpr std::string_view kScriptTag = "<script src=\"/tray-reopen.js\" defer></script>";
constexpr std::string_view kMarkCommand = "reopen_mark";
constexpr std::string_view kMainWindow = "main";
constexpr const char* kMainTitle = "Quillory";
constexpr const char* kOpenLabel = "Open Quillory";
constexpr double kTargetMs = 1000;
constexpr auto kStepLimit = std::chrono::seconds(120);

std::optional<std::string> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A temporary HOME with its XDG folders; removed when it goes.
class FreshHome {
 public:
  FreshHome() {
    std::string pattern = (fs::temp_directory_path() / "quillory-tray-reopen-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    setenv("HOME", root_.c_str(), 1);
    for (const auto& [name, sub] : {std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_CONFIG_HOME", "config"},
                                    std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"XDG_STATE_HOME", "state"}}) {
      const fs::path dir = root_ / sub;
      fs::create_directories(dir);
      setenv(name, dir.c_str(), 1);
    }
    // A build that honours a data-folder override must not reach another store.
    unsetenv("QUILLORY_DATA_DIR");
  }
  ~FreshHome() {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  FreshHome(const FreshHome&) = delete;
  FreshHome& operator=(const FreshHome&) = delete;
  [[nodiscard]] bool made() const { return !root_.empty(); }
  [[nodiscard]] fs::path data() const { return root_ / "data" / "Quillory"; }

 private:
  fs::path root_;
};

// One stack of about 1 KB notes, written through the store's own note insert.
bool seed(const fs::path& db) {
  using namespace quillory;
  fs::create_directories(db.parent_path());
  Store store = quillory::bench::open_store_with_stack(db, kStack);
  const TagResolver tags = tag_resolver_ensure_by_name();
  auto filled = store_write(store, [&](Connection& c) -> std::expected<void, CoreError> {
    for (int i = 0; i < kNotes; ++i) {
      NewNote note;
      note.html = quillory::bench::note_html(i);
      note.hashtags = true;
      auto made = store_note_insert(c, store.device_id(), kStack, note, tags);
      if (!made) return fail(std::move(made.error()));
    }
    return {};
  });
  if (!filled) std::fprintf(stderr, "tray reopen: seeding failed: %s\n", filled.error().display().c_str());
  return filled.has_value();
}

double wall_ms(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

// What the main window's page and calls reported since the last reset, in
// wall-clock milliseconds.
class Marks {
 public:
  void reset() {
    std::lock_guard lock(mutex_);
    at_.clear();
  }
  void put(const std::string& what, double at) {
    {
      std::lock_guard lock(mutex_);
      at_.try_emplace(what, at);
    }
    changed_.notify_all();
  }
  void end() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    changed_.notify_all();
  }
  [[nodiscard]] bool ended() {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  std::optional<double> wait(const std::string& what, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return ended_ || at_.contains(what); });
    if (auto it = at_.find(what); it != at_.end()) return it->second;
    return std::nullopt;
  }
  std::optional<double> get(const std::string& what) {
    std::lock_guard lock(mutex_);
    if (auto it = at_.find(what); it != at_.end()) return it->second;
    return std::nullopt;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, double> at_;
  bool ended_ = false;
};

// The request path without its leading slashes.
std::string_view file_name(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return path;
}

void adjust(ShellConfig& config, Marks& marks, std::atomic<GtkShell*>& shell_out, const std::string& script) {
  config.pages = [inner = std::move(config.pages), script](std::string_view path) -> std::optional<PageFile> {
    if (file_name(path) == kScriptPath) return PageFile{{script.begin(), script.end()}, "text/javascript", ""};
    auto file = inner(path);
    if (file && file->content_type == "text/html") {
      std::string html(file->bytes.begin(), file->bytes.end());
      if (const auto at = html.find("</head>"); at != std::string::npos) {
        html.insert(at, kScriptTag);
        file->bytes.assign(html.begin(), html.end());
      }
    }
    return file;
  };
  config.admission = [inner = std::move(config.admission)](std::string_view command,
                                                           std::string_view window) -> std::optional<std::string> {
    if (command == kMarkCommand && window == kMainWindow) return std::nullopt;
    return inner(command, window);
  };
  config.invoke = [inner = std::move(config.invoke), &marks](Invoke&& invoke) {
    if (invoke.window != kMainWindow) return inner(std::move(invoke));
    const double arrived = wall_ms(Clock::now());
    if (invoke.command == kMarkCommand) {
      const auto body = nlohmann::json::parse(invoke.body, nullptr, false);
      invoke.reply(Answer::of_value("null"));
      if (body.is_object() && body.value("what", "").size() > 0 && body.contains("at") && body["at"].is_number()) {
        marks.put(body["what"].get<std::string>(), body["at"].get<double>());
        if (body.contains("origin") && body["origin"].is_number()) marks.put("load", body["origin"].get<double>());
      }
      return true;
    }
    marks.put("first call", arrived);
    const std::string command = invoke.command;
    marks.put(command + " called", arrived);
    invoke.reply = [reply = std::move(invoke.reply), &marks, command](Answer answer) {
      marks.put(command + " answered", wall_ms(Clock::now()));
      reply(std::move(answer));
    };
    return inner(std::move(invoke));
  };
  config.on_ready = [inner = std::move(config.on_ready), &shell_out](GtkShell& shell, std::vector<std::string> args) {
    shell_out.store(&shell);
    inner(shell, std::move(args));
  };
}

// The shown main window, or None; `limit` bounds the wait for it.
Window wait_shown(Display* display, std::chrono::milliseconds limit, Marks& marks) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end && !marks.ended()) {
    if (Window w = quillory::smoke::shown_window(display, kMainTitle); w != None) return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return None;
}

// WM_DELETE_WINDOW, as a window manager's close button sends it; true once
// the program has destroyed the window.
bool close_window(Display* display, Window window) {
  XSelectInput(display, window, StructureNotifyMask);
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &close);
  XFlush(display);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == DestroyNotify && event.xdestroywindow.window == window) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

struct Reopen {
  std::map<std::string, double> ms;  // step -> milliseconds after the click
};

const std::vector<std::string> kSteps = {"window", "load", "script", "stream_index called", "stream_index answered",
                                         "notes_by_ids answered", "cards", "filled"};

double median(std::vector<double> xs) {
  std::sort(xs.begin(), xs.end());
  const auto n = xs.size();
  return n % 2 == 1 ? xs[n / 2] : (xs[n / 2 - 1] + xs[n / 2]) / 2;
}

// The driver: first open, then RUNS closes and reopens. Answers the exit code.
int drive(quillory::check::SessionServices& tray, Marks& marks, int runs, double pause_s) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "tray reopen: no display\n");
    return 1;
  }
  struct CloseDisplay {
    Display* d;
    ~CloseDisplay() { XCloseDisplay(d); }
  } closer{display};
  const auto step_failed = [](const char* what) {
    std::fprintf(stderr, "tray reopen: %s\n", what);
    return 1;
  };

  const auto started = Clock::now();
  if (!marks.wait("filled", kStepLimit)) return step_failed("the first open never showed filled cards");
  std::printf("  first open (start to filled cards)  %8.0f ms\n", *marks.get("filled") - wall_ms(started));
  std::fflush(stdout);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!tray.item() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!tray.item()) return step_failed("the program registered no tray item");
  int open_id = -1;
  if (auto menu = tray.menu()) {
    for (const auto& e : *menu) {
      if (e.label == kOpenLabel) open_id = e.id;
    }
  }
  if (open_id < 0) return step_failed("the tray menu has no \"Open Quillory\"");

  std::vector<Reopen> done;
  for (int run = 0; run < runs; ++run) {
    const Window window = wait_shown(display, std::chrono::seconds(20), marks);
    if (window == None) return step_failed("the main window is not shown");
    if (!close_window(display, window)) return step_failed("closing the window did not hide it");
    // A user comes back later; meanwhile the program comes to rest.
    std::this_thread::sleep_for(std::chrono::duration<double>(pause_s));
    if (marks.ended()) return step_failed("the program ended while hidden to the tray");
    marks.reset();
    const double clicked = wall_ms(Clock::now());
    if (!tray.click(open_id)) return step_failed("choosing \"Open Quillory\" got no answer");
    Reopen r;
    if (wait_shown(display, std::chrono::seconds(60), marks) == None) return step_failed("the window did not reopen");
    r.ms["window"] = wall_ms(Clock::now()) - clicked;
    if (!marks.wait("filled", kStepLimit)) return step_failed("the reopened window never showed filled cards");
    for (const auto& step : kSteps) {
      if (step == "window") continue;
      if (auto at = marks.get(step)) r.ms[step] = *at - clicked;
    }
    std::printf("  run %d:", run + 1);
    for (const auto& step : kSteps) {
      if (auto it = r.ms.find(step); it != r.ms.end()) std::printf(" %s %.0f,", step.c_str(), it->second);
    }
    std::printf(" ms\n");
    std::fflush(stdout);
    done.push_back(std::move(r));
  }

  std::printf("tray reopen, %d-note stack, %d runs after %.0f s hidden (ms after \"Open Quillory\"; median, best):\n",
              kNotes, runs, pause_s);
  for (const auto& step : kSteps) {
    std::vector<double> xs;
    for (const auto& r : done) {
      if (auto it = r.ms.find(step); it != r.ms.end()) xs.push_back(it->second);
    }
    if (xs.empty()) continue;
    std::printf("  %-24s %8.0f %8.0f\n", step.c_str(), median(xs), *std::min_element(xs.begin(), xs.end()));
  }
  std::vector<double> filled;
  for (const auto& r : done) filled.push_back(r.ms.at("filled"));
  const double m = median(filled);
  std::printf("tray reopen to filled cards: %.0f ms median, %.0f ms best (target <= %.0f ms: %s)\n", m,
              *std::min_element(filled.begin(), filled.end()), kTargetMs, m <= kTargetMs ? "met" : "MISSED");
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const char* pause_env = std::getenv("TRAY_REOPEN_PAUSE");
  const double pause_s = pause_env != nullptr ? std::atof(pause_env) : 25;
  const auto script = read_file(QUILLORY_TRAY_REOPEN_PAGE);
  if (!script) {
    std::fprintf(stderr, "tray reopen: cannot read %s\n", QUILLORY_TRAY_REOPEN_PAGE);
    return 1;
  }
  FreshHome home;
  if (!home.made()) {
    std::fprintf(stderr, "tray reopen: cannot make a temporary home folder\n");
    return 1;
  }
  if (!seed(home.data() / "quillory.db")) return 1;

  // The tray host, there before the program starts so that it finds it.
  quillory::check::SessionServices tray;
  for (int i = 0; i < 400 && !tray.ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!tray.ready()) {
    std::fprintf(stderr, "tray reopen: the tray host did not start\n");
    return 1;
  }

  Marks marks;
  std::atomic<GtkShell*> shell = nullptr;
  int code = 1;
  std::thread driver([&] {
    code = drive(tray, marks, runs, pause_s);
    if (GtkShell* s = shell.load(); s != nullptr) {
      s->quit(0);
    } else {
      std::fprintf(stderr, "tray reopen: the program never set up its shell\n");
      std::_Exit(1);
    }
  });
  // Only the program's name: any other argument would be a launch argument.
  char* args[] = {argv[0], nullptr};
  const int status =
      quillory::desktop::run(1, args, [&](ShellConfig& config) { adjust(config, marks, shell, *script); });
  marks.end();
  driver.join();
  if (status != 0) std::fprintf(stderr, "tray reopen: the program ended with %d\n", status);
  return status != 0 ? status : code;
}
