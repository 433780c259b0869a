// The window operations the desktop code asks of the shell: making, showing,
// hiding, placing and destroying the program's windows by label, and the
// questions about them and the screen (monitors, the pointer, the frame).
//
// Pixels are physical pixels unless a name says logical. A window's
// rectangle is its frame extents on the screen; its visible frame is the same
// less any client-side shadow. The scale is the ratio of physical to logical
// pixels.
//
// Threads: every operation may be called from any thread except the shell's
// own loop thread, where an implementation may run it inline. Requests are
// handled by the loop in the order sent: a change returns once the loop has
// carried it out (an error names why it could not), a question waits for the
// answer. Window events go to the one handler given to set_window_events, on
// the loop thread; it must never wait.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillory::platform {

struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const Rect&) const = default;
};

struct Point {
  double x = 0;
  double y = 0;
};

struct MonitorArea {
  Rect monitor;
  Rect work;
  double scale = 1.0;
};

struct WindowFrame {
  Rect window;
  Rect visible;
};

// What the desktop saves of a window and puts back: the outer position and
// inner size in physical pixels, maximized and full screen.
struct WindowPlace {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool maximized = false;
  bool fullscreen = false;

  bool operator==(const WindowPlace&) const = default;
};

// A window to make; it starts hidden and loads its page at once.
struct WindowLook {
  std::string label;
  std::string page_path = "index.html";  // inside the page origin, with its query
  std::string title;
  int width = 800;  // logical
  int height = 600;
  std::optional<std::pair<int, int>> min_size;
  bool resizable = true;
  bool decorated = false;
  bool keep_above = false;
  bool skip_taskbar = false;
  std::vector<std::string> init_scripts;         // top frame, before the page's own scripts
  std::optional<std::uint32_t> background_rgba;  // 0xRRGGBBAA
};

// displays_changed: the monitors or the window's scale changed.
enum class WindowEventKind : std::uint8_t { close_requested, focused, unfocused, displays_changed, destroyed, other };

// Answers whether to keep the window; only a close request heeds it.
using WindowEventHandler = std::function<bool(std::string_view label, WindowEventKind kind)>;

// How a foreground hand-off ended without bringing its window to the front:
// the window had no usable native window (`error` says why), or the window
// manager left it shown without the focus.
enum class ForegroundEnd : std::uint8_t { no_window, refused };
using ForegroundReport = std::function<void(ForegroundEnd end, std::string_view error)>;

template <class T>
using ShellResult = std::expected<T, std::string>;
using ShellStatus = std::expected<void, std::string>;

class WindowShell {
 public:
  virtual ~WindowShell() = default;

  virtual void set_window_events(WindowEventHandler handler) = 0;

  // Questions.
  [[nodiscard]] virtual bool window_exists(std::string_view label) = 0;
  [[nodiscard]] virtual ShellResult<bool> is_visible(std::string_view label) = 0;
  [[nodiscard]] virtual ShellResult<bool> is_minimized(std::string_view label) = 0;
  [[nodiscard]] virtual ShellResult<bool> is_maximized(std::string_view label) = 0;
  [[nodiscard]] virtual ShellResult<double> scale(std::string_view label) = 0;
  [[nodiscard]] virtual ShellResult<WindowFrame> frame(std::string_view label) = 0;
  [[nodiscard]] virtual ShellResult<std::pair<std::uint32_t, std::uint32_t>> inner_size(std::string_view label) = 0;
  [[nodiscard]] virtual ShellResult<WindowPlace> place(std::string_view label) = 0;
  [[nodiscard]] virtual ShellResult<std::vector<MonitorArea>> monitors() = 0;
  [[nodiscard]] virtual ShellResult<Point> cursor() = 0;
  [[nodiscard]] virtual bool prefers_dark() = 0;

  // Changes.
  [[nodiscard]] virtual ShellStatus create(const WindowLook& look) = 0;
  [[nodiscard]] virtual ShellStatus show(std::string_view label) = 0;
  [[nodiscard]] virtual ShellStatus hide(std::string_view label) = 0;
  [[nodiscard]] virtual ShellStatus unminimize(std::string_view label) = 0;
  [[nodiscard]] virtual ShellStatus maximize(std::string_view label) = 0;
  [[nodiscard]] virtual ShellStatus unmaximize(std::string_view label) = 0;
  [[nodiscard]] virtual ShellStatus set_fullscreen(std::string_view label, bool on) = 0;
  [[nodiscard]] virtual ShellStatus center(std::string_view label) = 0;
  [[nodiscard]] virtual ShellStatus set_position(std::string_view label, std::int32_t x, std::int32_t y) = 0;
  [[nodiscard]] virtual ShellStatus set_inner_size(std::string_view label, std::uint32_t width,
                                                   std::uint32_t height) = 0;
  // Calls `gone` once, on the loop thread, at the window's next event of any
  // kind (in practice its destruction); dropping it unsent means gone too.
  [[nodiscard]] virtual ShellStatus on_next_event(std::string_view label, std::function<void()> gone) = 0;
  [[nodiscard]] virtual ShellStatus destroy(std::string_view label) = 0;
  // Queues the hand-off behind the requests sent before it and returns at
  // once (an error: it could not be queued). On the loop it brings a shown
  // window to the front with keyboard focus unless it is hidden, minimised
  // or already active, with the time of the user's latest action that asked
  // for the program (a global shortcut's press, a second launch) as far as
  // the window manager allows. `report` (on the loop, at most once) hears of
  // a hand-off that did not get there; a window that takes the focus, or is
  // hidden or gone meanwhile, reports nothing.
  [[nodiscard]] virtual ShellStatus foreground(std::string_view label, ForegroundReport report) = 0;
  // Queues `work` on the loop thread behind everything queued or sent
  // before it, and returns at once (an error: it could not be queued). The
  // loop runs queued work one piece at a time, in the order queued, so two
  // pieces never overlap; window operations called from it run there at
  // once. Work still queued when the loop ends is dropped unrun.
  [[nodiscard]] virtual ShellStatus queue_on_loop(std::function<void()> work) = 0;
  // Ends the loop; the process exits with `code`.
  virtual void exit(int code) = 0;
};

}  // namespace quillory::platform
