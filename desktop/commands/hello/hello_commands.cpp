/*
 * Runs the commands that report, turn on, turn off and use the hello way of opening the vault.
 * Each handler builds a HelloBackend from the context's host and moves it into a closure that gets
 * the app state. All but the status command first resolve the calling window to a parent window
 * and answer that error without running the closure. Turning on and unlocking start
 * vault_spawn_reseal, but only after they succeed.
 */
#include "desktop/commands/hello/hello_commands.h"

#include "desktop/app/vault_accessors.h"
#include "desktop/commands/kit/command_kit.h"
#include "desktop/hello/hello_unlock.h"
#include "desktop/payloads/answers/vault_answers.h"

namespace quillory::desktop {

namespace {

// Without a host the result is an empty native call, so a backend can still be built.
HelloNativeCall native_of(const std::shared_ptr<const HelloHost>& host) {
  return host ? host->native : HelloNativeCall{};
}

}  // namespace

asio::awaitable<platform::Answer> cmd_hello_status(CommandContext& ctx, Call& /*call*/) {
  // No parent window is passed, so a status request cannot fail on the window lookup.
  QUILLORY_RUN(ctx, [backend = HelloBackend(native_of(ctx.hello_host()), nullptr)](AppState& app) {
    return hello_status(app, backend);
  });
}

asio::awaitable<platform::Answer> cmd_hello_enable(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(passphrase, read_secret_arg("hello_enable", "passphrase", call.payload));
  auto host = ctx.hello_host();
  auto window = hello_parent_window(host.get(), call.window);
  if (!window) co_return answer_of(Answer<void>(std::unexpected(window.error())));
  // The closure is mutable so that the passphrase can be moved out of it; in a const closure
  // std::move would leave a copy behind. The app pointer is captured as well because the reseal
  // takes the pointer, not the reference.
  QUILLORY_RUN(ctx, [passphrase = std::move(*passphrase), backend = HelloBackend(native_of(host), *window),
                     app_ptr = ctx.app()](AppState& app) mutable {
    auto on = hello_turn_on(app, backend, std::move(passphrase));
    if (on) vault_spawn_reseal(app_ptr);
    return on;
  });
}

asio::awaitable<platform::Answer> cmd_hello_disable(CommandContext& ctx, Call& call) {
  auto host = ctx.hello_host();
  auto window = hello_parent_window(host.get(), call.window);
  if (!window) co_return answer_of(Answer<void>(std::unexpected(window.error())));
  QUILLORY_RUN(ctx, [backend = HelloBackend(native_of(host), *window)](AppState& app) {
    return hello_turn_off(app, backend);
  });
}

asio::awaitable<platform::Answer> cmd_hello_unlock(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(minutes, read_arg<std::uint32_t>("hello_unlock", "minutes", call.payload));
  auto host = ctx.hello_host();
  auto window = hello_parent_window(host.get(), call.window);
  if (!window) co_return answer_of(Answer<void>(std::unexpected(window.error())));
  QUILLORY_RUN(ctx, [minutes = *minutes, backend = HelloBackend(native_of(host), *window),
                     app_ptr = ctx.app()](AppState& app) -> Answer<VaultStatus> {
    // A failure returns here, before the reseal starts and before an unlocked status can be
    // answered.
    QUILLORY_TRY_ASSIGN(auto expiry, hello_open_vault(app, backend, minutes));
    vault_spawn_reseal(app_ptr);
    return VaultStatus{VaultUnlocked{expiry}};
  });
}

}  // namespace quillory::desktop
