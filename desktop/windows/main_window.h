// The main window's shared state and its open task.
//
// Every request to see the main window (a launch, a second launch, the
// open-note hand-over, later the tray) runs the same open task on the
// blocking pool: under the close lock it waits up to 2 seconds for a main
// window still being destroyed, then shows, unminimises and focuses the
// window, or makes it (page, first-paint appearance and background, then its
// saved place, then shown and focused). Opening, closing and quitting never
// interleave, and two opens in a row make one window.
//
// Threads: the spawns return at once from any thread; the task and
// main_window_create run on the blocking pool only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "desktop/app/app_handle.h"
#include "desktop/platform/window_shell.h"
#include "desktop/windows/gone_wait.h"

namespace quillory::desktop {

// One flush waiting for the page's acknowledgement.
class FlushAck {
 public:
  void send();
  void drop();
  // True when acknowledged within the timeout; false on time-out or drop.
  [[nodiscard]] bool wait_for(std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool acked_ = false;
  bool dropped_ = false;
};

struct MainWindowState {
  const std::string label = "main";
  std::atomic<std::uint64_t> flush_counter{0};
  std::mutex flush_mutex;
  std::optional<std::pair<std::uint64_t, std::shared_ptr<FlushAck>>> flush_waiter;  // guarded by flush_mutex
  std::atomic<bool> closing{false};
  GoneWaitSlot gone;
  std::mutex close_lock;
  // Set while a display re-check is queued, so a burst queues one.
  std::atomic<bool> check_pending{false};
};

void main_window_open_spawn(const std::shared_ptr<AppHandle>& handle);
// The same; `not_opened` runs when the window was not opened (state missing,
// the last one still being destroyed, or creation failed).
void main_window_open_note_spawn(const std::shared_ptr<AppHandle>& handle, std::function<void()> not_opened);

[[nodiscard]] platform::ShellStatus main_window_create(AppHandle& handle);

}  // namespace quillory::desktop
