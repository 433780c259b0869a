// The store-state commands (status and retry) and the tip prompt.
#include <chrono>

#include "core/settings/tip_prompt.h"
#include "desktop/commands/command_handlers.h"
#include "desktop/commands/command_kit.h"

namespace quillory::desktop {

namespace {

// Milliseconds since 1970 from the system clock, 0 when the clock is earlier.
std::int64_t now_ms() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return ms < 0 ? 0 : ms;
}

}  // namespace

asio::awaitable<platform::Answer> cmd_store_status(CommandContext& ctx, Call&) {
  QUILLORY_RUN(ctx, [](AppState& app) -> Answer<StoreStatus> { return state_store_status_read(app); });
}

asio::awaitable<platform::Answer> cmd_store_retry(CommandContext& ctx, Call&) {
  QUILLORY_RUN(ctx, [hotkeys = ctx.hotkeys_register()](AppState& app) -> Answer<StoreStatus> {
    StoreStatus status = state_store_retry(app);
    // The shortcuts follow the settings of the store that is now open.
    if (hotkeys) hotkeys();
    return status;
  });
}

asio::awaitable<platform::Answer> cmd_tip_prompt_due(CommandContext& ctx, Call&) {
  QUILLORY_RUN(ctx, [now = now_ms()](AppState& app) {
    return app_read(app, [&](const Store& s) { return store_write_tip_prompt_check(s, now); });
  });
}

asio::awaitable<platform::Answer> cmd_tip_prompt_shown(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(day, read_arg<std::uint32_t>("tip_prompt_shown", "day", call.payload));
  QUILLORY_RUN(ctx, [day = *day, now = now_ms()](AppState& app) {
    return app_read(app, [&](const Store& s) { return store_write_tip_prompt_shown(s, day, now); });
  });
}

}  // namespace quillory::desktop
