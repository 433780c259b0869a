// The hotkey banner's commands: the shortcuts' status, dismissing the banner,
// and whether the dismissal still holds.
#include "desktop/commands/command_handlers.h"
#include "desktop/commands/kit/command_kit.h"
#include "desktop/hotkeys/hotkeys.h"

namespace quillory::desktop {

namespace {

// Runs `op` with the hotkey record; without it the body answers `internal`.
template <class Op>
asio::awaitable<platform::Answer> with_hotkeys(CommandContext& ctx, Op op) {
  QUILLORY_RUN(ctx, [hotkeys = ctx.handle()->state<HotkeyState>(), op = std::move(op)](AppState&) {
    using T = std::invoke_result_t<Op&, HotkeyState&>;
    if (!hotkeys) return Answer<T>(std::unexpected(internal_error()));
    if constexpr (std::is_void_v<T>) {
      op(*hotkeys);
      return Answer<void>();
    } else {
      return Answer<T>(op(*hotkeys));
    }
  });
}

}  // namespace

asio::awaitable<platform::Answer> cmd_hotkey_status(CommandContext& ctx, Call&) {
  return with_hotkeys(ctx, [](HotkeyState& s) { return hotkey_status_read(s); });
}

asio::awaitable<platform::Answer> cmd_dismiss_hotkey_banner(CommandContext& ctx, Call&) {
  return with_hotkeys(ctx, [](HotkeyState& s) { hotkey_banner_dismiss(s); });
}

asio::awaitable<platform::Answer> cmd_hotkey_banner_dismissed(CommandContext& ctx, Call&) {
  return with_hotkeys(ctx, [](HotkeyState& s) { return hotkey_banner_is_dismissed(s); });
}

}  // namespace quillory::desktop
