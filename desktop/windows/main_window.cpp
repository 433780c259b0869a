/*
 * Opens the main window on the blocking pool, and carries the signal on which a flush waits for
 * the page. Both spawn functions post the same task, which takes the close lock, waits for an
 * earlier window to go and then creates or shows the window. Holding that lock throughout keeps an
 * open from overlapping a close or quit.
 */
#include "desktop/windows/main_window.h"

#include <asio/post.hpp>

#include "desktop/app/app_state.h"
#include "desktop/foreground/foreground.h"
#include "desktop/logging/log.h"
#include "desktop/sync_worker/sync_worker.h"
#include "desktop/windows/main_window_placement.h"
#include "desktop/windows/window_access.h"
#include "desktop/windows/window_look.h"

namespace quillory::desktop {

// The flag is sticky, so an acknowledgement that arrives before the wait starts is still seen.
void FlushAck::send() {
  {
    std::lock_guard lock(mutex_);
    acked_ = true;
  }
  cv_.notify_all();
}

void FlushAck::drop() {
  {
    std::lock_guard lock(mutex_);
    dropped_ = true;
  }
  cv_.notify_all();
}

// A drop ends the wait early with false, but an acknowledgement that also arrived wins, since only
// `acked_` is answered.
bool FlushAck::wait_for(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  cv_.wait_for(lock, timeout, [this] { return acked_ || dropped_; });
  return acked_;
}

namespace {

// Answers whether the window was opened.
bool main_window_open_task(AppHandle& handle) {
  auto state = handle.state<MainWindowState>();
  if (!state) return false;
  std::lock_guard close(state->close_lock);
  auto shell = window_shell(handle);
  if (!shell) return false;
  const bool gone = window_gone_wait(state->gone, kGoneTimeout);
  // A timed-out wait alone does not refuse the open; the old window must also still exist. The
  // wait has put its receiver back in the slot, so a later open waits on it again.
  if (!gone && shell->window_exists(kMainWindowLabel)) {
    log_warn(kLogWindows, "the main window was not opened, because the last one is still being destroyed");
    return false;
  }
  auto made = main_window_create(handle);
  if (!made) {
    log_warn(kLogWindows, "the main window could not be opened: " + made.error());
    return false;
  }
  return true;
}

}  // namespace

void main_window_open_spawn(const std::shared_ptr<AppHandle>& handle) {
  asio::post(handle->runtime().pool(), [handle] {
    try {
      (void)main_window_open_task(*handle);
    } catch (...) {
      log_error(kLogWindows, "opening the main window panicked");
    }
  });
}

void main_window_open_note_spawn(const std::shared_ptr<AppHandle>& handle, std::function<void()> not_opened) {
  asio::post(handle->runtime().pool(), [handle, not_opened = std::move(not_opened)] {
    bool opened = false;
    try {
      opened = main_window_open_task(*handle);
    } catch (...) {
      log_error(kLogWindows, "opening the main window panicked");
    }
    // Runs on the pool thread after the close lock is released; an exception in the task leaves
    // `opened` false and so counts as not opened.
    if (!opened && not_opened) not_opened();
  });
}

platform::ShellStatus main_window_create(AppHandle& handle) {
  auto shell = window_shell(handle);
  if (!shell) return std::unexpected(std::string("the shell is not running"));
  // An existing window skips creation and placement and is only brought forward, which is why two
  // opens in a row make one window.
  if (!shell->window_exists(kMainWindowLabel)) {
    std::optional<FirstPaintAppearance> appearance;
    if (auto app = handle.state<AppState>()) appearance = first_paint_appearance(app->first_paint.snapshot());
    auto made = shell->create(main_window_look(appearance, shell->prefers_dark()));
    if (!made) return made;
    // Placed before it is shown, so it never flashes where it does not belong.
    placement_restore(handle, shell);
    sync_worker_notify(handle, {SyncMessageKind::main_window, 1});
  }
  if (auto s = shell->unminimize(kMainWindowLabel); !s) return s;
  if (auto s = shell->show(kMainWindowLabel); !s) return s;
  window_foreground(*shell, kMainWindowLabel);
  return {};
}

}  // namespace quillory::desktop
