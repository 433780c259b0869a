// The store-state commands: status and retry.
#include "desktop/commands/command_handlers.h"
#include "desktop/commands/kit/command_kit.h"
#include "desktop/hotkeys/hotkeys.h"

namespace quillory::desktop {

asio::awaitable<platform::Answer> cmd_store_status(CommandContext& ctx, Call&) {
  QUILLORY_RUN(ctx, [](AppState& app) -> Answer<StoreStatus> { return state_store_status_read(app); });
}

asio::awaitable<platform::Answer> cmd_store_retry(CommandContext& ctx, Call&) {
  QUILLORY_RUN(ctx, [hotkeys = ctx.handle()->state<HotkeyState>()](AppState& app) -> Answer<StoreStatus> {
    // Without the shortcut record the retry could not finish its work: refuse
    // before touching the store.
    if (!hotkeys) return std::unexpected(internal_error());
    StoreStatus status = state_store_retry(app);
    // The shortcuts follow the settings of the store that is now open, and are
    // registered again whatever the retry found.
    hotkeys_refresh(*hotkeys, app);
    return status;
  });
}

}  // namespace quillory::desktop
