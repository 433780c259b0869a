// command_guard: the one way a command handler runs its blocking body.
//
//   auto work = command_guard(rt, [app, id] { return app_read(*app, ...); });
//   auto result = co_await std::move(work);
//
// The body runs on the blocking pool; the handler's coroutine is suspended
// until it ends and then gets the body's own result unchanged. The coroutine
// resumes on the pool thread that ran the body, so the command's last steps
// (writing the answer's JSON, the reply) run there without a second hop back
// to the async runtime; a handler awaits nothing after its body. A body that
// does not end normally (an exception: a bug, std::bad_alloc) is logged as
// "a command panicked" (error level, target quillory_desktop_lib::commands;
// nothing of the exception is added) and answered `internal` with "Something
// went wrong inside Quillory.". Whatever the body committed before stays.
// No retry, no time-out.
//
// Threads: awaited from a handler on the async runtime; the body must own
// everything it uses, since the awaiting task may be gone when it ends.
#pragma once

#include <exception>
#include <expected>
#include <optional>
#include <type_traits>
#include <utility>

#include "desktop/app/command_errors.h"
#include "desktop/logging/log.h"
#include "desktop/runtime/runtime.h"

namespace quillory::desktop {

namespace guard_detail {

// Runs `body` on the blocking pool and resumes the awaiting coroutine on that
// pool thread with the body's value or its exception. The coroutine's own
// thread has let go of it before the body is posted, so only the pool thread
// resumes it.
template <class F>
asio::awaitable<std::invoke_result_t<F&>> run_on_pool(Runtime& rt, F body) {
  using R = std::invoke_result_t<F&>;
  auto initiate = [&rt, body = std::move(body)](auto handler) mutable {
    asio::post(rt.pool(), [handler = std::move(handler), body = std::move(body)]() mutable {
      std::exception_ptr failed;
      std::optional<R> value;
      try {
        value.emplace(body());
      } catch (...) {
        failed = std::current_exception();
      }
      std::move(handler)(failed, std::move(value));
    });
  };
  // Named before it is awaited: g++ 12 may destroy a temporary of a co_await
  // expression twice.
  auto op = asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr, std::optional<R>)>(
      std::move(initiate), asio::use_awaitable);
  auto result = co_await std::move(op);
  co_return std::move(*result);
}

}  // namespace guard_detail

template <class F>
asio::awaitable<std::invoke_result_t<F&>> command_guard(Runtime& rt, F body) {
  using R = std::invoke_result_t<F&>;
  std::optional<R> result;
  try {
    auto work = guard_detail::run_on_pool(rt, std::move(body));  // named: see with_app
    result.emplace(co_await std::move(work));
  } catch (...) {
    log_error(kLogCommands, "a command panicked");
  }
  if (!result) co_return R(std::unexpected(internal_error()));
  co_return std::move(*result);
}

}  // namespace quillory::desktop
