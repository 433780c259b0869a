#include "desktop/jobs/task_waker.h"

#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>

namespace quillory::desktop {

namespace {

// A wait without a deadline sleeps in slices this long: a timer set to the
// clock's far end would overflow inside the timer queue.
constexpr auto kIdleSlice = std::chrono::hours(1);

}  // namespace

TaskWaker::TaskWaker(asio::io_context& io) : strand_(asio::make_strand(io)), timer_(strand_) {}

asio::awaitable<bool> TaskWaker::wait(std::optional<Clock::time_point> deadline) {
  for (;;) {
    if (aborted_.load()) co_return false;
    {
      std::lock_guard lock(mutex_);
      if (stored_) {
        stored_ = false;
        co_return true;
      }
    }
    // A signal from here on posts its cancel to the strand, which runs only
    // once this coroutine is suspended in the wait below.
    const auto until = deadline ? *deadline : Clock::now() + kIdleSlice;
    timer_.expires_at(until);
    std::error_code ec;
    co_await timer_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    if (aborted_.load()) co_return false;
    if (ec == asio::error::operation_aborted || deadline) {
      std::lock_guard lock(mutex_);
      stored_ = false;
      co_return true;
    }
    // An idle slice ran out: sleep on.
  }
}

void TaskWaker::signal() {
  {
    std::lock_guard lock(mutex_);
    stored_ = true;
  }
  cancel_wait();
}

void TaskWaker::abort() {
  aborted_.store(true);
  cancel_wait();
}

void TaskWaker::cancel_wait() {
  asio::post(strand_, [self = shared_from_this()] { self->timer_.cancel(); });
}

}  // namespace quillory::desktop
