// HeadlessWindows: the window operations in process, for tests. Windows are
// records (shown, minimised, maximized, full screen, active, outer rectangle,
// a shadow around the visible frame, scale); monitors and the pointer are
// what the test sets. Every change is appended to a log ("show pop",
// "position main 10 20") so a test can read the order of requests.
//
//   HeadlessWindows w;
//   w.set_monitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0}});
//   w.on_create([&](const WindowLook& s) { ... });   // plays the page
//   w.fire("pop", WindowEventKind::unfocused);        // a window event
//
// `hold_destruction(true)` keeps destroyed windows alive and silent, as a
// window whose teardown hangs; `fail(op)` makes one operation fail;
// `before(op, hook)` runs the hook as each call of that operation begins, so
// a test can hold a caller inside it.
//
// Work queued with queue_on_loop runs on a loop thread of the headless
// shell's own, one piece at a time in the order queued. The other operations
// run on whichever thread calls them: at once on the loop thread, and from
// any other thread once the work queued before the call has run, as a real
// loop handles requests in the order sent.
// Threads: any thread; the handler, the create hook and `before` hooks run
// on the caller's thread without the record lock held.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "desktop/platform/window_shell.h"

namespace quillory::platform {

class HeadlessWindows final : public WindowShell {
 public:
  struct Window {
    WindowLook look;
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool fullscreen = false;
    bool active = false;
    Rect rect;              // outer rectangle
    std::int32_t shadow = 0;  // visible frame = rect less this on every side
    double scale = 1.0;
    bool doomed = false;  // destroyed while destruction is held
    std::vector<std::function<void()>> next_event;
  };

  void set_monitors(std::vector<MonitorArea> monitors);
  void set_cursor(std::optional<Point> cursor);
  void set_shadow(std::int32_t shadow);
  void set_scale(double scale);
  void fail(std::string op);
  void hold_destruction(bool hold);
  // Lets go of windows held by hold_destruction: each reports its end.
  void finish_destruction();
  void before(std::string op, std::function<void()> hook);
  void on_create(std::function<void(const WindowLook&)> hook);
  void on_exit(std::function<void(int)> hook);

  // Sends a window event as the loop would; answers the handler's answer.
  bool fire(std::string_view label, WindowEventKind kind);
  [[nodiscard]] std::optional<Window> window(std::string_view label) const;
  [[nodiscard]] std::vector<std::string> log() const;
  void clear_log();
  [[nodiscard]] std::optional<int> exit_code() const;
  // Sets a window's fields as a user would (drag, minimise ...).
  void edit(std::string_view label, const std::function<void(Window&)>& change);
  // Pieces of queued work not started yet.
  [[nodiscard]] std::size_t loop_backlog() const;
  // No queued work waiting or running.
  [[nodiscard]] bool loop_idle() const;

  HeadlessWindows() = default;
  HeadlessWindows(const HeadlessWindows&) = delete;
  HeadlessWindows& operator=(const HeadlessWindows&) = delete;
  // Stops the loop thread; work still queued is dropped unrun.
  ~HeadlessWindows() override;

  void set_window_events(WindowEventHandler handler) override;
  bool window_exists(std::string_view label) override;
  ShellResult<bool> is_visible(std::string_view label) override;
  ShellResult<bool> is_minimized(std::string_view label) override;
  ShellResult<bool> is_maximized(std::string_view label) override;
  ShellResult<double> scale(std::string_view label) override;
  ShellResult<WindowFrame> frame(std::string_view label) override;
  ShellResult<std::pair<std::uint32_t, std::uint32_t>> inner_size(std::string_view label) override;
  ShellResult<WindowPlace> place(std::string_view label) override;
  ShellResult<std::vector<MonitorArea>> monitors() override;
  ShellResult<Point> cursor() override;
  bool prefers_dark() override { return false; }
  ShellStatus create(const WindowLook& look) override;
  ShellStatus show(std::string_view label) override;
  ShellStatus hide(std::string_view label) override;
  ShellStatus unminimize(std::string_view label) override;
  ShellStatus maximize(std::string_view label) override;
  ShellStatus unmaximize(std::string_view label) override;
  ShellStatus set_fullscreen(std::string_view label, bool on) override;
  ShellStatus center(std::string_view label) override;
  ShellStatus set_position(std::string_view label, std::int32_t x, std::int32_t y) override;
  ShellStatus set_inner_size(std::string_view label, std::uint32_t width, std::uint32_t height) override;
  ShellStatus on_next_event(std::string_view label, std::function<void()> gone) override;
  ShellStatus destroy(std::string_view label) override;
  ShellStatus foreground(std::string_view label, ForegroundReport report) override;
  ShellStatus queue_on_loop(std::function<void()> work) override;
  void exit(int code) override;

 private:
  // Shared with the loop thread, which may outlive the windows when the last
  // owner lets go of them from inside queued work.
  struct Loop {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    std::uint64_t queued = 0;    // pieces ever queued
    std::uint64_t finished = 0;  // pieces run to their end
    std::condition_variable ran;
    bool running = false;
    bool stopping = false;
    std::thread thread;
  };
  static void loop_run(const std::shared_ptr<Loop>& loop);
  // Off the loop thread: waits until the work queued so far has run.
  void behind_queued() const;
  void run_before(std::string_view op);

  ShellStatus change(std::string_view op, std::string_view label, const std::function<void(Window&)>& apply,
                     std::string detail = {});
  template <class T>
  ShellResult<T> ask(std::string_view op, std::string_view label, const std::function<T(const Window&)>& read);

  mutable std::mutex mutex_;
  std::map<std::string, Window, std::less<>> windows_;
  std::vector<MonitorArea> monitors_;
  std::optional<Point> cursor_;
  std::int32_t shadow_ = 0;
  double scale_ = 1.0;
  std::set<std::string, std::less<>> failing_;
  bool hold_ = false;
  std::vector<std::string> log_;
  std::optional<int> exit_code_;
  WindowEventHandler handler_;
  std::function<void(const WindowLook&)> create_hook_;
  std::function<void(int)> exit_hook_;
  std::map<std::string, std::function<void()>, std::less<>> before_;
  std::shared_ptr<Loop> loop_ = std::make_shared<Loop>();
};

}  // namespace quillory::platform
