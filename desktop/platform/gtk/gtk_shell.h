// The Linux shell: one GtkApplication (single instance by its id, on the X11
// backend) whose windows each hold a WebKitWebView showing the page from the
// page scheme, with the bridge init script, the script-message bridge and the
// "attachment" and "theme" schemes.
//
//   GtkShell shell(std::move(config));
//   return shell.run(argc, argv);       // returns the code given to quit()
//
// A second launch hands its arguments and working folder to the first
// instance's `on_second_launch` and ends with code 0. Closing the last window
// does not end the process: only quit(code) does.
//
// Threads: run() and every window call belong to the main thread (the GTK
// loop). post(), quit(), emit() and emit_to() may be called from any thread;
// they hop to the main loop. The config's callbacks are called on the main
// thread, except the scheme servers, which run on worker threads.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/platform/dialogs.h"
#include "desktop/platform/editor_menu_host.h"
#include "desktop/platform/scheme_answer.h"
#include "desktop/platform/opener.h"
#include "desktop/platform/shell.h"
#include "desktop/platform/window_shell.h"

struct _GtkWindow;

namespace quillory::platform::gtk {

class GtkShell;
class WebWindow;

using platform::SchemeAnswer;
using platform::SchemeRequest;

// Serves one request of a custom scheme; runs on a worker thread.
using SchemeServer = std::function<SchemeAnswer(const SchemeRequest&)>;

struct ShellConfig {
  std::string app_id;
  PageSource pages;
  Admission admission;
  InvokeHandler invoke;
  SchemeServer attachment;  // none: every request answers 404
  SchemeServer theme;
  // (The "richpdf" scheme, the rich export's page, takes its place beside these.)
  // Called once when the loop is ready, before any window exists, with the
  // process's own arguments. An exception here ends the program (code 101).
  std::function<void(GtkShell&, std::vector<std::string> args)> on_ready;
  std::function<void(std::vector<std::string> args, std::optional<std::string> cwd)> on_second_launch;
  // The user asked a window to close; true lets it close.
  std::function<bool(std::string_view label)> on_close_request;
  // The loop is about to end (after quit); the place to stop what on_ready started.
  std::function<void()> on_exit;
  // Developer tools and events sent by a page; off in release builds.
  bool developer = false;
};

struct WindowSettings {
  std::string label;
  std::string page_path = "index.html";  // inside the page origin, with its query
  std::string title;
  int width = 800;
  int height = 600;
  std::optional<std::pair<int, int>> min_size;
  std::vector<std::string> init_scripts;  // run after the bridge script, before the page
  std::optional<std::uint32_t> background_rgba;  // 0xRRGGBBAA
  bool resizable = true;
  bool decorated = false;
  bool keep_above = false;
  bool skip_taskbar = false;
};

// The window operations (WindowShell) are asked from other threads: each hops
// to the loop and waits there for its answer; on the loop itself they run at
// once. Window events (close requests, focus, display and scale changes,
// destruction) go to the handler given to set_window_events.
class GtkShell final : public EventTarget, public WindowShell {
 public:
  explicit GtkShell(ShellConfig config);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // Runs the loop; answers the exit code. Without a display or a session bus
  // the application cannot be built: that is said on standard error, and the
  // process ends with 101.
  [[nodiscard]] int run(int argc, char** argv);

  // Runs `work` on the main thread.
  void post(std::function<void()> work);
  // Ends the loop with `code` (an exit request with a code always proceeds).
  void quit(int code);

  // Main thread only.
  [[nodiscard]] bool has_window(std::string_view label) const;
  // Creates the window (hidden) and starts loading its page; false when the
  // label is taken.
  [[nodiscard]] bool create_window(const WindowSettings& settings);
  // Unminimises, shows and focuses the window; false when there is none.
  [[nodiscard]] bool present_window(std::string_view label);
  void destroy_window(std::string_view label);
  // The window's GtkWindow, or null when there is none.
  [[nodiscard]] _GtkWindow* native_window(std::string_view label) const;
  // The shell's opener (links of the pages go to it too) and file dialogs,
  // owned by the windows they are asked for; both live as long as the shell.
  [[nodiscard]] std::shared_ptr<Opener> opener() const;
  [[nodiscard]] std::shared_ptr<Dialogs> dialogs() const;
  // Adds the program's entries to the right-click menus of every window made
  // from now on (set it before the first window).
  void set_editor_menu(std::shared_ptr<EditorMenuHost> host);

  void emit(std::string_view event, std::string payload_json) override;
  void emit_to(std::string_view window, std::string_view event, std::string payload_json) override;
  void emit_reporting(std::string_view event, std::string payload_json, DeliveryFailed failed) override;

  // Called by the first page paint of each window (bench and smoke checks).
  void on_first_paint(std::function<void(std::string_view label)> callback);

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
  bool prefers_dark() override;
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
  friend class WebWindow;
 public:
  struct Impl;  // gtk_shell_impl.h

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillory::platform::gtk
