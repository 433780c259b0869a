// command_guard: the one way a command handler runs its blocking body.
//
//   auto work = command_guard(rt, [app, id] { return app_read(*app, ...); });
//   auto result = co_await std::move(work);
//
// The body runs on the blocking pool; the handler's coroutine is suspended
// until it ends and then resumes on that pool thread with the body's own
// result unchanged (see run_blocking_and_stay). A body that
// does not end normally (an exception: a bug, std::bad_alloc) is logged as
// "a command panicked" (error level, target quillory_desktop_lib::commands;
// nothing of the exception is added) and answered `internal` with "Something
// went wrong inside Quillory.". Whatever the body committed before stays.
// No retry, no time-out.
//
// Threads: awaited from a handler on the async runtime; the body must own
// everything it uses, since the awaiting task may be gone when it ends.
#pragma once

#include <expected>
#include <optional>
#include <type_traits>
#include <utility>

#include "desktop/app/command_errors.h"
#include "desktop/logging/log.h"
#include "desktop/runtime/runtime.h"

namespace quillory::desktop {

template <class F>
asio::awaitable<std::invoke_result_t<F&>> command_guard(Runtime& rt, F body) {
  using R = std::invoke_result_t<F&>;
  std::optional<R> result;
  try {
    // The handler goes on where the body ended: its next step is the answer,
    // which needs no thread of the async runtime, so the hop back is saved.
    auto work = run_blocking_and_stay(rt, std::move(body));  // named: see with_app
    result.emplace(co_await std::move(work));
  } catch (...) {
    log_error(kLogCommands, "a command panicked");
  }
  if (!result) co_return R(std::unexpected(internal_error()));
  co_return std::move(*result);
}

}  // namespace quillory::desktop
