// The Pop window's shared state and the text it keeps.
//
// PopCapture is the text of a Pop window that was not popped (html, the
// chosen stack, the choice to seal); its html is overwritten with zeros
// whenever a capture is replaced, cleared, answered, refused or dropped.
// PopState holds the hand-off counter and its one waiter, the focus
// generation, the kept capture, the open timing, the gone-wait slot of a
// window whose destruction is late, the window lock and the first-show flag.
//
// Threads: any thread. Each mutex is held only to put, take or replace its
// value, never across a wait or a window request, and no two at once; the
// window lock is held for whole window operations on the blocking pool.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "desktop/windows/gone_wait.h"

namespace quillory::desktop {

inline constexpr std::string_view kLogPop = "quillory_desktop_lib::pop";
inline constexpr std::size_t kPopHtmlMax = 1'048'576;

struct PopCapture {
  std::string html;
  std::optional<std::string> stack_id;
  bool vault = false;

  PopCapture() = default;
  PopCapture(std::string h, std::optional<std::string> s, bool v);
  PopCapture(PopCapture&& other) noexcept;
  PopCapture& operator=(PopCapture&& other) noexcept;
  PopCapture(const PopCapture&) = delete;
  PopCapture& operator=(const PopCapture&) = delete;
  ~PopCapture();
};

// The one-shot channel of one hand-off: holds the page's answer until the
// click-away takes it; a dropped channel ends the wait with nothing.
class HandoffChannel {
 public:
  void send(PopCapture capture);
  void drop();
  [[nodiscard]] std::optional<PopCapture> wait_for(std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::optional<PopCapture> value_;
  bool dropped_ = false;
};

struct PopState {
  const std::string label = "pop";
  std::atomic<std::uint64_t> handoff_counter{0};
  std::mutex handoff_mutex;
  std::optional<std::pair<std::uint64_t, std::shared_ptr<HandoffChannel>>> handoff_waiter;
  std::atomic<std::uint64_t> generation{0};
  std::mutex capture_mutex;
  std::optional<PopCapture> kept;
  std::mutex timing_mutex;
  std::optional<std::pair<std::chrono::steady_clock::time_point, std::chrono::milliseconds>> open_timing;
  GoneWaitSlot gone;
  std::mutex window_lock;
  std::atomic<bool> first_show_pending{false};
};

void pop_capture_clear(PopState& state);
[[nodiscard]] std::optional<PopCapture> pop_capture_take(PopState& state);
// pop_handoff's delivery: only from the Pop window, only to the waiter with
// that id; anything else is wiped and dropped.
void pop_handoff_deliver(PopState& state, std::string_view calling_window, std::uint64_t id, PopCapture capture);

}  // namespace quillory::desktop
