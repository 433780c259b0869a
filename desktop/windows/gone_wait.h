// Tearing a window down and waiting until it is gone.
//
// window_destroy_and_wait listens for the window's next event (in practice
// its destruction), asks the shell to destroy it and waits up to the
// timeout; when the window does not report in time, the waiting receiver is
// parked in the window's gone-wait slot so the next open can wait for it
// (window_gone_wait) instead of finding a half-dead window.
//
// Threads: the blocking pool only, never the shell's loop (the destruction
// happens there). The slot's mutex is held only to take or put a receiver.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>

#include "desktop/platform/window_shell.h"

namespace quillory::desktop {

inline constexpr std::string_view kLogWindows = "quillory_desktop_lib::windows";

// One "gone" signal: set when the window's event arrives or its listener is
// dropped unsent.
class GoneSignal {
 public:
  void set();
  // True when set within the timeout.
  [[nodiscard]] bool wait_for(std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool set_ = false;
};

struct GoneWaitSlot {
  std::mutex mutex;
  std::shared_ptr<GoneSignal> receiver;
};

void window_destroy_and_wait(platform::WindowShell& shell, GoneWaitSlot& slot, std::string_view label,
                             std::chrono::milliseconds timeout);
[[nodiscard]] bool window_gone_wait(GoneWaitSlot& slot, std::chrono::milliseconds timeout);

inline constexpr std::chrono::milliseconds kGoneTimeout{2000};

}  // namespace quillory::desktop
