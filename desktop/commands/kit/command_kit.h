// The small pieces every command handler is written with.
//
//   asio::awaitable<platform::Answer> cmd_note_get(CommandContext& ctx, Call& call) {
//     QUILLORY_ARG(id, read_arg<std::string>("note_get", "id", call.payload));
//     QUILLORY_RUN(ctx, [id = std::move(*id)](AppState& app) {
//       return app_read(app, [&](const Store& s) { return store_note_get(s, id); });
//     });
//   }
//
// QUILLORY_ARG reads one argument and rejects the call with the payload
// layer's plain text when it cannot be read. QUILLORY_RUN (with_app) runs the body under the
// command guard on the blocking pool; the body receives the registered
// AppState (none: `no_store`) and answers Answer<T>, which is written as the
// value's JSON (RawBytes: as the bytes themselves) or as the CommandError
// object.
#pragma once

#include <expected>
#include <string>
#include <type_traits>
#include <utility>

#include "core/json/json_writer.h"
#include "desktop/app/accessors.h"
#include "desktop/commands/kit/command_context.h"
#include "desktop/commands/kit/command_guard.h"
#include "desktop/commands/kit/raw_bytes.h"
#include "desktop/payloads/answers/answers.h"

namespace quillory::desktop {

template <class T>
platform::Answer answer_of(const Answer<T>& r) {
  if (!r) return platform::Answer::of_error(json_write_value(command_error_to_json_value(r.error())));
  if constexpr (std::is_void_v<T>) {
    return platform::Answer::of_value("null");
  } else if constexpr (std::is_same_v<T, RawBytes>) {
    return platform::Answer::of_bytes(r->bytes);
  } else {
    return platform::Answer::of_value(json_to_string(*r));
  }
}

// A bytes answer about to be sent hands its buffer over rather than copying it.
inline platform::Answer answer_of(Answer<RawBytes>&& r) {
  if (!r) return platform::Answer::of_error(json_write_value(command_error_to_json_value(r.error())));
  return platform::Answer::of_bytes(std::move(r->bytes));
}

// Temporaries with destructors are kept out of every co_await expression
// (named first, then awaited): g++ 12 can destroy such a temporary twice.
template <class F>
asio::awaitable<platform::Answer> with_app(CommandContext& ctx, F body) {
  using R = std::invoke_result_t<F&, AppState&>;
  auto guarded = [app = ctx.app(), body = std::move(body)]() mutable -> R {
    if (!app) return std::unexpected(no_store_error());
    return body(*app);
  };
  auto work = command_guard(ctx.runtime(), std::move(guarded));
  auto result = co_await std::move(work);
  co_return answer_of(std::move(result));
}

// A handler's last step: runs `body` (AppState& -> Answer<T>) through with_app.
#define QUILLORY_RUN(ctx, ...)                                                     \
  auto quillory_body = __VA_ARGS__;                                                \
  auto quillory_work = ::quillory::desktop::with_app((ctx), std::move(quillory_body)); \
  co_return co_await std::move(quillory_work)

inline platform::Answer reject(const ArgFailure& failure) { return platform::Answer::of_rejection(failure.text); }

#define QUILLORY_ARG(var, expr)                          \
  auto var = (expr);                                     \
  if (!(var)) co_return ::quillory::desktop::reject((var).error())

}  // namespace quillory::desktop
