// TaskWaker: the sleep of one long-lived task on the async runtime, which
// other threads can cut short (`signal`) or end for good (`abort`).
//
//   auto waker = std::make_shared<TaskWaker>(runtime.io());
//   asio::co_spawn(waker->executor(), loop(waker), ...);
//   // inside loop:  if (!co_await waker->wait(deadline)) co_return;   // aborted
//   // elsewhere:    waker->signal();                                   // wakes it once
//
// A signal while the task is not waiting is stored, so its next wait returns
// at once; several signals before a wait count as one. After `abort` every
// wait answers false at once; a wait in progress ends.
//
// Threads: `signal`, `abort` and `aborted` from any thread. `wait` only from
// the task's own coroutine, spawned on `executor()` (a strand: the timer is
// touched only there).
#pragma once

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace quillory::desktop {

class TaskWaker : public std::enable_shared_from_this<TaskWaker> {
 public:
  using Clock = std::chrono::steady_clock;
  using Executor = asio::strand<asio::io_context::executor_type>;

  explicit TaskWaker(asio::io_context& io);
  TaskWaker(const TaskWaker&) = delete;
  TaskWaker& operator=(const TaskWaker&) = delete;

  [[nodiscard]] const Executor& executor() const { return strand_; }

  // Sleeps until `deadline` (none: until a signal), a signal or the abort;
  // false once aborted.
  [[nodiscard]] asio::awaitable<bool> wait(std::optional<Clock::time_point> deadline);

  void signal();
  void abort();
  [[nodiscard]] bool aborted() const { return aborted_.load(); }

 private:
  void cancel_wait();

  Executor strand_;
  asio::steady_timer timer_;  // touched only on strand_
  std::mutex mutex_;
  bool stored_ = false;  // guarded by mutex_
  std::atomic<bool> aborted_{false};
};

}  // namespace quillory::desktop
