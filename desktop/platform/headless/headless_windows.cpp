/*
 * Simulates a window system with a table of labelled windows and a log of operations, both guarded
 * by mutex_. Changes to a window mostly go through change and reads of its state through ask; both
 * wait for loop work already queued, run the test's hook, then check for a scripted failure and
 * look the window up. Hooks, listeners and event handlers are taken out under the lock and called
 * after it is released. Posted work runs in order on one worker thread, which has its own mutex,
 * starts with the first queue_on_loop and is stopped by the destructor.
 */
#include "desktop/platform/headless/headless_windows.h"

#include <cmath>

namespace quillory::platform {

namespace {

// Builds one log entry, such as "show main" or "position main 10 20"; an empty detail adds no
// trailing space.
std::string line(std::string_view op, std::string_view label, const std::string& detail) {
  std::string s = std::string(op) + " " + std::string(label);
  if (!detail.empty()) s += " " + detail;
  return s;
}

}  // namespace

void HeadlessWindows::set_monitors(std::vector<MonitorArea> monitors) {
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
}
void HeadlessWindows::set_cursor(std::optional<Point> cursor) {
  std::lock_guard lock(mutex_);
  cursor_ = cursor;
}
// Read only when a window is created, like the scale below: windows that already exist keep the
// values they were made with.
void HeadlessWindows::set_shadow(std::int32_t shadow) {
  std::lock_guard lock(mutex_);
  shadow_ = shadow;
}
void HeadlessWindows::set_scale(double scale) {
  std::lock_guard lock(mutex_);
  scale_ = scale;
}
// Takes the name an operation checks, which is not always the method's: set_fullscreen looks for
// "fullscreen", set_position for "position" and set_inner_size for "size". The name stays in the
// set after a failure, so later calls fail too.
void HeadlessWindows::fail(std::string op) {
  std::lock_guard lock(mutex_);
  failing_.insert(std::move(op));
}
// Switching this off does not end windows that are already doomed; finish_destruction does that.
void HeadlessWindows::hold_destruction(bool hold) {
  std::lock_guard lock(mutex_);
  hold_ = hold;
}
// One hook per name, the latest replacing the earlier. Only change and ask run these hooks, so one
// set for "create" or "destroy" is not called.
void HeadlessWindows::before(std::string op, std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  before_[std::move(op)] = std::move(hook);
}
void HeadlessWindows::run_before(std::string_view op) {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    auto it = before_.find(op);
    if (it == before_.end()) return;
    hook = it->second;
  }
  hook();
}
void HeadlessWindows::on_create(std::function<void(const WindowLook&)> hook) {
  std::lock_guard lock(mutex_);
  create_hook_ = std::move(hook);
}
void HeadlessWindows::on_exit(std::function<void(int)> hook) {
  std::lock_guard lock(mutex_);
  exit_hook_ = std::move(hook);
}
void HeadlessWindows::set_window_events(WindowEventHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

// Ends the windows that destroy left doomed and turns holding off. All of them leave the table in
// one locked pass; then, for each, its listeners run before the handler hears that it was
// destroyed.
void HeadlessWindows::finish_destruction() {
  std::vector<std::pair<std::string, std::vector<std::function<void()>>>> ended;
  WindowEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    hold_ = false;
    for (auto it = windows_.begin(); it != windows_.end();) {
      if (it->second.doomed) {
        ended.emplace_back(it->first, std::move(it->second.next_event));
        it = windows_.erase(it);
      } else {
        ++it;
      }
    }
    handler = handler_;
  }
  for (auto& [label, listeners] : ended) {
    for (auto& f : listeners) f();
    if (handler) handler(label, WindowEventKind::destroyed);
  }
}

// Delivers an event as the system would: the window's one-time listeners first, then the handler,
// whose answer is returned (false without one). An unknown label has no listeners, but the handler
// is still called.
bool HeadlessWindows::fire(std::string_view label, WindowEventKind kind) {
  std::vector<std::function<void()>> listeners;
  WindowEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it != windows_.end()) {
      // Taken out before they run, so a listener that registers again waits for the next event and
      // not this one.
      listeners = std::move(it->second.next_event);
      it->second.next_event.clear();
      if (kind == WindowEventKind::focused) {
        // Clearing every window first keeps at most one active after a focus event.
        for (auto& [l, w] : windows_) w.active = false;
        it->second.active = true;
      } else if (kind == WindowEventKind::unfocused) {
        it->second.active = false;
      }
    }
    handler = handler_;
  }
  for (auto& f : listeners) f();
  return handler ? handler(label, kind) : false;
}

// Returns a copy, so later changes don't show in it. A doomed window is still found, with its
// doomed flag set.
std::optional<HeadlessWindows::Window> HeadlessWindows::window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> HeadlessWindows::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}
void HeadlessWindows::clear_log() {
  std::lock_guard lock(mutex_);
  log_.clear();
}
std::optional<int> HeadlessWindows::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

// Alters a window directly, with no wait for the loop, no scripted failure and no log entry; an
// unknown label is ignored. The callback runs while mutex_ is held.
void HeadlessWindows::edit(std::string_view label, const std::function<void(Window&)>& change_it) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it != windows_.end()) change_it(it->second);
}

// Makes a direct call take its turn after work queued before it. With 3 items queued so far and 1
// finished, it waits until finished reaches 3; a fourth queued meanwhile does not prolong the
// wait.
void HeadlessWindows::behind_queued() const {
  std::unique_lock lock(loop_->mutex);
  // Work on the loop thread would otherwise wait for itself to finish.
  if (loop_->thread.get_id() == std::this_thread::get_id()) return;
  const std::uint64_t ticket = loop_->queued;
  // Stopping must also end the wait, because dropped work never adds to finished.
  loop_->ran.wait(lock, [&] { return loop_->finished >= ticket || loop_->stopping; });
}

// The hook runs before the lock and the checks, so it can make this very call fail or destroy the
// window first. A doomed window is refused as if gone, and only a change that was applied is
// logged.
ShellStatus HeadlessWindows::change(std::string_view op, std::string_view label,
                                    const std::function<void(Window&)>& apply, std::string detail) {
  behind_queued();
  run_before(op);
  std::lock_guard lock(mutex_);
  if (failing_.contains(op)) return std::unexpected(std::string(op) + " failed");
  auto it = windows_.find(label);
  if (it == windows_.end() || it->second.doomed) return std::unexpected("no window labelled " + std::string(label));
  apply(it->second);
  log_.push_back(line(op, label, detail));
  return {};
}

// Follows the same order as change but logs nothing, and it still answers for a doomed window
// until that window leaves the table.
template <class T>
ShellResult<T> HeadlessWindows::ask(std::string_view op, std::string_view label,
                                    const std::function<T(const Window&)>& read) {
  behind_queued();
  run_before(op);
  std::lock_guard lock(mutex_);
  if (failing_.contains(op)) return std::unexpected(std::string(op) + " failed");
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::unexpected("no window labelled " + std::string(label));
  return read(it->second);
}

bool HeadlessWindows::window_exists(std::string_view label) {
  behind_queued();
  std::lock_guard lock(mutex_);
  return windows_.contains(label);
}
ShellResult<bool> HeadlessWindows::is_visible(std::string_view label) {
  return ask<bool>("is_visible", label, [](const Window& w) { return w.visible; });
}
ShellResult<bool> HeadlessWindows::is_minimized(std::string_view label) {
  return ask<bool>("is_minimized", label, [](const Window& w) { return w.minimized; });
}
ShellResult<bool> HeadlessWindows::is_maximized(std::string_view label) {
  return ask<bool>("is_maximized", label, [](const Window& w) { return w.maximized; });
}
ShellResult<double> HeadlessWindows::scale(std::string_view label) {
  return ask<double>("scale", label, [](const Window& w) { return w.scale; });
}
ShellResult<WindowFrame> HeadlessWindows::frame(std::string_view label) {
  return ask<WindowFrame>("frame", label, [](const Window& w) {
    // The shadow lies on all four sides, inside rect. With a shadow of 8, a rect at 100,50 of 800
    // by 600 has its visible part at 108,58, sized 784 by 584.
    const auto s = static_cast<std::uint32_t>(w.shadow);
    Rect visible{w.rect.x + w.shadow, w.rect.y + w.shadow, w.rect.width - 2 * s, w.rect.height - 2 * s};
    return WindowFrame{w.rect, visible};
  });
}
ShellResult<std::pair<std::uint32_t, std::uint32_t>> HeadlessWindows::inner_size(std::string_view label) {
  return ask<std::pair<std::uint32_t, std::uint32_t>>("inner_size", label, [](const Window& w) {
    const auto s = static_cast<std::uint32_t>(w.shadow);
    return std::make_pair(w.rect.width - 2 * s, w.rect.height - 2 * s);
  });
}
// Pairs the outer corner with the inner size, the same pair that set_position and set_inner_size
// take, so a place read here can be put back through them.
ShellResult<WindowPlace> HeadlessWindows::place(std::string_view label) {
  return ask<WindowPlace>("place", label, [](const Window& w) {
    const auto s = static_cast<std::uint32_t>(w.shadow);
    return WindowPlace{w.rect.x, w.rect.y, w.rect.width - 2 * s, w.rect.height - 2 * s, w.maximized, w.fullscreen};
  });
}
ShellResult<std::vector<MonitorArea>> HeadlessWindows::monitors() {
  behind_queued();
  std::lock_guard lock(mutex_);
  if (failing_.contains("monitors")) return std::unexpected("monitors failed");
  return monitors_;
}
ShellResult<Point> HeadlessWindows::cursor() {
  behind_queued();
  std::lock_guard lock(mutex_);
  if (!cursor_) return std::unexpected("no pointer");
  return *cursor_;
}

// A doomed window still holds its label, so creating it again fails until the destruction
// finishes. The hook runs once the window is in the table and the lock is free, so it can already
// use the new window.
ShellStatus HeadlessWindows::create(const WindowLook& look) {
  behind_queued();
  std::function<void(const WindowLook&)> hook;
  {
    std::lock_guard lock(mutex_);
    if (failing_.contains("create")) return std::unexpected("create failed");
    if (windows_.contains(look.label)) return std::unexpected("the label is taken");
    Window w;
    w.look = look;
    w.scale = scale_;
    w.shadow = shadow_;
    const auto s = static_cast<std::uint32_t>(shadow_);
    // The look's size is scaled, rounded, then widened by the shadow on both sides: a width of 400
    // at scale 1.5 with a shadow of 8 gives 600 + 16 = 616.
    w.rect = Rect{0, 0, static_cast<std::uint32_t>(std::lround(look.width * scale_)) + 2 * s,
                  static_cast<std::uint32_t>(std::lround(look.height * scale_)) + 2 * s};
    windows_.emplace(look.label, std::move(w));
    log_.push_back(line("create", look.label, {}));
    hook = create_hook_;
  }
  if (hook) hook(look);
  return {};
}

ShellStatus HeadlessWindows::show(std::string_view label) {
  return change("show", label, [](Window& w) { w.visible = true; });
}
ShellStatus HeadlessWindows::hide(std::string_view label) {
  return change("hide", label, [](Window& w) {
    w.visible = false;
    w.active = false;
  });
}
ShellStatus HeadlessWindows::unminimize(std::string_view label) {
  return change("unminimize", label, [](Window& w) { w.minimized = false; });
}
ShellStatus HeadlessWindows::maximize(std::string_view label) {
  return change("maximize", label, [](Window& w) { w.maximized = true; });
}
ShellStatus HeadlessWindows::unmaximize(std::string_view label) {
  return change("unmaximize", label, [](Window& w) { w.maximized = false; });
}
ShellStatus HeadlessWindows::set_fullscreen(std::string_view label, bool on) {
  return change("fullscreen", label, [on](Window& w) { w.fullscreen = on; }, on ? "on" : "off");
}
ShellStatus HeadlessWindows::center(std::string_view label) {
  behind_queued();
  std::vector<MonitorArea> monitors;
  {
    std::lock_guard lock(mutex_);
    monitors = monitors_;
  }
  // Centres the outer rect in the first monitor's work area: 816 wide in 1920 from x 0 lands at
  // 552. The signed casts let a larger window start before the area, so 2000 wide gives -40.
  // Without monitors the window stays put, yet the call succeeds and is logged.
  return change("center", label, [&](Window& w) {
    if (monitors.empty()) return;
    const Rect& a = monitors.front().work;
    w.rect.x = a.x + (static_cast<std::int32_t>(a.width) - static_cast<std::int32_t>(w.rect.width)) / 2;
    w.rect.y = a.y + (static_cast<std::int32_t>(a.height) - static_cast<std::int32_t>(w.rect.height)) / 2;
  });
}
ShellStatus HeadlessWindows::set_position(std::string_view label, std::int32_t x, std::int32_t y) {
  return change("position", label, [x, y](Window& w) {
    w.rect.x = x;
    w.rect.y = y;
  }, std::to_string(x) + " " + std::to_string(y));
}
ShellStatus HeadlessWindows::set_inner_size(std::string_view label, std::uint32_t width, std::uint32_t height) {
  return change("size", label, [width, height](Window& w) {
    const auto s = static_cast<std::uint32_t>(w.shadow);
    w.rect.width = width + 2 * s;
    w.rect.height = height + 2 * s;
  }, std::to_string(width) + " " + std::to_string(height));
}
// The callback runs once, at the next fired event or when the window ends, whichever comes first.
ShellStatus HeadlessWindows::on_next_event(std::string_view label, std::function<void()> gone) {
  behind_queued();
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::unexpected("no window labelled " + std::string(label));
  it->second.next_event.push_back(std::move(gone));
  return {};
}
ShellStatus HeadlessWindows::destroy(std::string_view label) {
  behind_queued();
  std::vector<std::function<void()>> listeners;
  WindowEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    if (failing_.contains("destroy")) return std::unexpected("destroy failed");
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::unexpected("no window labelled " + std::string(label));
    log_.push_back(line("destroy", label, {}));
    // The request is already logged here, but the window stays in the table, hidden, and keeps its
    // listeners for finish_destruction to call.
    if (hold_) {
      it->second.doomed = true;
      it->second.visible = false;
      return {};
    }
    // Moved out before the erase, which would destroy them along with the window.
    listeners = std::move(it->second.next_event);
    windows_.erase(it);
    handler = handler_;
  }
  for (auto& f : listeners) f();
  if (handler) handler(label, WindowEventKind::destroyed);
  return {};
}
ShellStatus HeadlessWindows::foreground(std::string_view label, ForegroundReport report) {
  behind_queued();
  std::unique_lock lock(mutex_);
  if (failing_.contains("foreground")) return std::unexpected("foreground failed");
  auto it = windows_.find(label);
  if (it == windows_.end()) {
    // A missing window is told through the report while the call itself succeeds. Unlocking first
    // lets the report call back into this object.
    lock.unlock();
    if (report) report(ForegroundEnd::no_window, "no window labelled " + std::string(label));
    return {};
  }
  Window& w = it->second;
  // A hidden, minimized or already active window is left as it is: success, with no log entry and
  // no report.
  if (!w.visible || w.minimized || w.active) return {};
  for (auto& [l, other] : windows_) other.active = false;
  w.active = true;
  log_.push_back(line("foreground", label, {}));
  return {};
}
HeadlessWindows::~HeadlessWindows() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(loop_->mutex);
    loop_->stopping = true;
    // Work that has not begun is dropped unrun. Swapping it out means its captures are destroyed
    // at the end of the destructor, not under the loop's mutex.
    dropped.swap(loop_->queue);
  }
  loop_->wake.notify_all();
  if (!loop_->thread.joinable()) return;
  // Queued work that held the last owner ends the windows on the loop itself.
  if (loop_->thread.get_id() == std::this_thread::get_id()) {
    // A thread cannot join itself. The detached loop keeps its own share of the Loop, so it can
    // return from this work, see stopping and end after this object is gone.
    loop_->thread.detach();
  } else {
    loop_->thread.join();
  }
}

// Takes the shared Loop and not the object, which may be destroyed by the work it runs. The mutex
// is held except while work runs, and stopping is checked before the queue, so leftover items are
// not started.
void HeadlessWindows::loop_run(const std::shared_ptr<Loop>& loop) {
  std::unique_lock lock(loop->mutex);
  for (;;) {
    loop->wake.wait(lock, [&] { return loop->stopping || !loop->queue.empty(); });
    if (loop->stopping) return;
    auto work = std::move(loop->queue.front());
    loop->queue.pop_front();
    loop->running = true;
    lock.unlock();
    work();
    // Releases the captures before the item counts as finished, and before relocking: if they held
    // the last owner, the destructor runs right here and takes this same mutex.
    work = nullptr;
    lock.lock();
    loop->running = false;
    ++loop->finished;
    loop->ran.notify_all();
  }
}

ShellStatus HeadlessWindows::queue_on_loop(std::function<void()> work) {
  {
    std::lock_guard lock(loop_->mutex);
    if (loop_->stopping) return std::unexpected(std::string("the window loop has ended"));
    loop_->queue.push_back(std::move(work));
    // Raised under the same lock as the push, so a ticket read in behind_queued covers exactly the
    // items queued until then.
    ++loop_->queued;
    if (!loop_->thread.joinable()) loop_->thread = std::thread([loop = loop_] { loop_run(loop); });
  }
  loop_->wake.notify_all();
  return {};
}

// Counts items still waiting; the one being run has already left the queue.
std::size_t HeadlessWindows::loop_backlog() const {
  std::lock_guard lock(loop_->mutex);
  return loop_->queue.size();
}

// The queue is empty while its last item runs, so running has to be checked as well.
bool HeadlessWindows::loop_idle() const {
  std::lock_guard lock(loop_->mutex);
  return loop_->queue.empty() && !loop_->running;
}

// Records the code and logs it, but ends nothing itself. Unlike the window operations, it does not
// wait for queued work.
void HeadlessWindows::exit(int code) {
  std::function<void(int)> hook;
  {
    std::lock_guard lock(mutex_);
    exit_code_ = code;
    log_.push_back("exit " + std::to_string(code));
    hook = exit_hook_;
  }
  if (hook) hook(code);
}

}  // namespace quillory::platform
