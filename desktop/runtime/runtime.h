// Runtime: the async runtime of the back end and its blocking pool.
//
//   Runtime rt(3, 8);                                   // 3 async threads, 8 pool threads
//   asio::co_spawn(rt.io(), handler(), asio::detached); // a command handler
//   // inside a handler (a coroutine on rt.io()):
//   auto work = run_blocking(rt, [] { return touch_the_store(); });
//   auto answer = co_await std::move(work);
//
// Handlers and long-lived tasks run as coroutines on an asio::io_context served
// by a few threads; everything that may block (every store access, file work,
// waiting on a lock) runs on the separate asio::thread_pool. run_blocking hops
// to the pool, runs the body there and resumes the coroutine on its own
// executor with the body's value; an exception that leaves the body is
// rethrown in the coroutine. run_blocking_and_stay resumes the coroutine on
// the pool thread instead (command handlers, whose last step is the answer).
//
// Building the first runtime makes every thread of the process allocate from
// one malloc arena (see runtime.cpp), which keeps freed memory for the next
// large answer; heap_release_free hands what lies free back to the system,
// for a process that has come to rest.
//
// Threads: io() and pool() may be used from any thread. The destructor stops
// both and joins their threads; work still queued is dropped unrun.
// on_async_thread() tells a blocking call that it would stall a handler
// thread, so the store slot can refuse instead (see desktop/app/store_slot.h).
// on_runtime_thread() also counts the pool's threads: a drive operation, which
// may block for minutes, refuses there too (the store may be touched there).
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <cstddef>
#include <exception>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillory::desktop {

class Runtime {
 public:
  Runtime(std::size_t async_threads, std::size_t blocking_threads);
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

  [[nodiscard]] asio::io_context& io() { return io_; }
  [[nodiscard]] asio::thread_pool& pool() { return pool_; }

  // Stops both and joins their threads; idempotent.
  void stop();

 private:
  // Each can drop its queued work before either is destroyed (see stop()).
  struct IoContext : asio::io_context {
    using asio::io_context::shutdown;
  };
  struct ThreadPool : asio::thread_pool {
    using asio::thread_pool::thread_pool;
    using asio::thread_pool::shutdown;
  };

  IoContext io_;
  asio::executor_work_guard<asio::io_context::executor_type> keep_running_;
  ThreadPool pool_;
  std::vector<std::thread> io_threads_;
  std::vector<std::thread> pool_threads_;
  bool stopped_ = false;
};

// Returns the heap's free pages to the system (the arena keeps up to 64 MiB
// free otherwise). Any thread; it holds the arena's lock while it walks the
// free blocks, a few milliseconds.
void heap_release_free();

// True on a thread that runs the io_context's handlers.
[[nodiscard]] bool on_async_thread();
// True on a thread of the io_context or of the blocking pool.
[[nodiscard]] bool on_runtime_thread();

namespace runtime_detail {

// Runs `body` on the pool and hands its value (or exception) to `finish`
// there: (handler, failed, value).
template <class R, class F, class Finish>
auto blocking_initiation(Runtime& rt, F body, Finish finish) {
  return [&rt, body = std::move(body), finish = std::move(finish)](auto handler) mutable {
    asio::post(rt.pool(), [handler = std::move(handler), body = std::move(body), finish = std::move(finish)]() mutable {
      std::exception_ptr failed;
      std::optional<R> value;
      try {
        value.emplace(body());
      } catch (...) {
        failed = std::current_exception();
      }
      finish(std::move(handler), failed, std::move(value));
    });
  };
}

template <class R, class Initiation>
asio::awaitable<R> await_blocking(Initiation initiate) {
  // Named before it is awaited: g++ 12 may destroy a temporary of a co_await
  // expression twice.
  auto op = asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr, std::optional<R>)>(
      std::move(initiate), asio::use_awaitable);
  auto result = co_await std::move(op);
  co_return std::move(*result);
}

}  // namespace runtime_detail

// Runs `body` on the blocking pool and resumes the awaiting coroutine with
// its value (or its exception) on the coroutine's executor.
template <class F>
asio::awaitable<std::invoke_result_t<F&>> run_blocking(Runtime& rt, F body) {
  using R = std::invoke_result_t<F&>;
  auto back_home = [](auto handler, std::exception_ptr failed, std::optional<R> value) {
    auto home = asio::get_associated_executor(handler);
    asio::post(home, [handler = std::move(handler), failed, value = std::move(value)]() mutable {
      std::move(handler)(failed, std::move(value));
    });
  };
  return runtime_detail::await_blocking<R>(runtime_detail::blocking_initiation<R>(rt, std::move(body), back_home));
}

// As run_blocking, but the coroutine resumes at once on the pool thread that
// ran the body, saving the hop back to its own executor (a wake of a sleeping
// thread). For a coroutine whose next steps neither block for long nor need
// a thread of the async runtime: a command handler writing and sending its
// answer. Whatever it awaits later completes on its own executor as usual.
template <class F>
asio::awaitable<std::invoke_result_t<F&>> run_blocking_and_stay(Runtime& rt, F body) {
  using R = std::invoke_result_t<F&>;
  auto right_here = [](auto handler, std::exception_ptr failed, std::optional<R> value) {
    std::move(handler)(failed, std::move(value));
  };
  return runtime_detail::await_blocking<R>(runtime_detail::blocking_initiation<R>(rt, std::move(body), right_here));
}

}  // namespace quillory::desktop
