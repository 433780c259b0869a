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
// TRAY_REOPEN_TRACE=1 lists after each run every call the page made (when it
// was called and answered) and the document's own moments, in order: where
// the time between the steps went.
// With --memory NOTES it measures instead what the program holds while it
// waits in the tray: a fresh data folder (seeded with a stack of NOTES notes
// unless NOTES is 0), the window shown until its page has answered (and, with
// notes, filled its cards), then closed to the tray and left hidden for 30 s
// (TRAY_MEMORY_HIDDEN=seconds), when the PSS of the process and of every web
// engine process under it is read: what the settings' "Close to tray" line
// tells the user.
// usage: tray-reopen-figures [RUNS]          (under Xvfb and a private D-Bus session)
//        tray-reopen-figures --memory NOTES
// Exits 0 when every run was measured (a missed target is printed, not
// failed), 1 when a step never came.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench/process_pss.h"
#include "bench/program_run.h"
#include "bench/stack_seed.h"
#include "core/json/value/json_value.h"
#include "desktop/main/run.h"
#include "desktop/platform/gtk/gtk_shell.h"
#include "tests/desktop_services/session_services.h"

// Last: Xlib defines macros (Status, None, Bool) that the headers above use as names.
#include <X11/Xlib.h>

#include "tests/smoke/x_close.h"
#include "tests/smoke/x_windows.h"

using quillory::platform::Answer;
using quillory::platform::Invoke;
using quillory::platform::gtk::GtkShell;
using quillory::platform::gtk::ShellConfig;
using Clock = std::chrono::system_clock;

namespace {

constexpr int kNotes = 10'000;
constexpr const char* kStack = "01HTRAYREOPENSTACK00000000";
constexpr std::string_view kScriptName = "tray-reopen.js";
constexpr std::string_view kMarkCommand = "reopen_mark";
constexpr std::string_view kMainWindow = "main";
constexpr const char* kMainTitle = "Quillory";
constexpr const char* kOpenLabel = "Open Quillory";
constexpr double kTargetMs = 1000;
constexpr auto kStepLimit = std::chrono::seconds(120);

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
  std::map<std::string, double> all() {
    std::lock_guard lock(mutex_);
    return at_;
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

void adjust(ShellConfig& config, Marks& marks, std::atomic<GtkShell*>& shell_out, const std::string& script) {
  quillory::bench::serve_beside_page(config, kScriptName, script);
  quillory::bench::admit_on_main(config, {kMarkCommand});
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

// The drivers' own connection to the X server.
struct OwnDisplay {
  Display* display = XOpenDisplay(nullptr);
  OwnDisplay() = default;
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;
  ~OwnDisplay() {
    if (display != nullptr) XCloseDisplay(display);
  }
};

// Says which step failed, for the driver's exit code.
int step_failed(const char* what) {
  std::fprintf(stderr, "tray reopen: %s\n", what);
  return 1;
}

// Whether the program's tray item registered with the tray host (within 20 s).
bool tray_item_registered(quillory::check::SessionServices& tray) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!tray.item() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return tray.item().has_value();
}

// The driver: first open, then RUNS closes and reopens. Answers the exit code.
int drive(quillory::check::SessionServices& tray, Marks& marks, int runs, double pause_s) {
  const OwnDisplay own;
  Display* display = own.display;
  if (display == nullptr) return step_failed("no display");

  const auto started = Clock::now();
  if (!marks.wait("filled", kStepLimit)) return step_failed("the first open never showed filled cards");
  std::printf("  first open (start to filled cards)  %8.0f ms\n", *marks.get("filled") - wall_ms(started));
  std::fflush(stdout);
  if (!tray_item_registered(tray)) return step_failed("the program registered no tray item");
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
    if (!quillory::smoke::close_and_wait(display, window, std::chrono::seconds(20))) return step_failed("closing the window did not hide it");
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
    if (std::getenv("TRAY_REOPEN_TRACE") != nullptr) {
      marks.wait("traced", std::chrono::seconds(5));
      std::vector<std::pair<double, std::string>> seen;
      for (const auto& [what, at] : marks.all()) seen.emplace_back(at - clicked, what);
      std::sort(seen.begin(), seen.end());
      for (const auto& [at, what] : seen) std::printf("    %8.0f %s\n", at, what.c_str());
    }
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

// The driver of --memory: one open, one close to the tray, then the reading.
int measure_hidden(quillory::check::SessionServices& tray, Marks& marks, int notes, double hidden_s) {
  const OwnDisplay own;
  Display* display = own.display;
  if (display == nullptr) return step_failed("no display");
  if (!marks.wait("stream_index answered", kStepLimit)) return step_failed("the page never listed its stack");
  if (notes > 0 && !marks.wait("filled", kStepLimit)) return step_failed("the page never showed filled cards");
  if (!tray_item_registered(tray)) return step_failed("the program registered no tray item");
  const Window window = wait_shown(display, std::chrono::seconds(20), marks);
  if (window == None) return step_failed("the main window is not shown");
  if (!quillory::smoke::close_and_wait(display, window, std::chrono::seconds(20))) {
    return step_failed("closing the window did not hide it");
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(hidden_s));
  if (marks.ended()) return step_failed("the program ended while hidden to the tray");
  const auto pss = quillory::bench::tree_pss(::getpid());
  std::printf("tray memory, %s, %.0f s hidden: %s\n",
              notes > 0 ? (std::to_string(notes) + "-note stack").c_str() : "empty store", hidden_s,
              quillory::bench::describe(pss).c_str());
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool memory = argc == 3 && std::string_view(argv[1]) == "--memory";
  const int memory_notes = memory ? std::max(0, std::atoi(argv[2])) : 0;
  const double hidden_s = quillory::bench::tray_memory_hidden_s();
  const int runs = !memory && argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const char* pause_env = std::getenv("TRAY_REOPEN_PAUSE");
  const double pause_s = pause_env != nullptr ? std::atof(pause_env) : 25;
  const auto script = quillory::bench::read_text_file(QUILLORY_TRAY_REOPEN_PAGE);
  if (!script) {
    std::fprintf(stderr, "tray reopen: cannot read %s\n", QUILLORY_TRAY_REOPEN_PAGE);
    return 1;
  }
  quillory::bench::FreshHome home("quillory-tray-reopen");
  if (!home.made()) {
    std::fprintf(stderr, "tray reopen: cannot make a temporary home folder\n");
    return 1;
  }
  // An empty store is a new user's: no data folder until the program makes it.
  const int notes = memory ? memory_notes : kNotes;
  if (notes > 0) {
    if (auto seeded = quillory::bench::seed_stack(home.data() / "quillory.db", kStack, notes); !seeded) {
      std::fprintf(stderr, "tray reopen: seeding failed: %s\n", seeded.error().display().c_str());
      return 1;
    }
  }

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
    code = memory ? measure_hidden(tray, marks, memory_notes, hidden_s) : drive(tray, marks, runs, pause_s);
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
