// The tip prompt commands: whether a prompt is due, and that one was shown.
// The schedule lives in the store; the days shown in this run are kept here
// as well, so one run never offers a prompt twice.
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/settings/tip_prompt.h"
#include "desktop/commands/command_handlers.h"
#include "desktop/commands/kit/command_kit.h"

namespace quillory::desktop {

namespace {

// Milliseconds since 1970 from the system clock; 0 before 1970.
std::int64_t now_ms() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

}  // namespace

asio::awaitable<platform::Answer> cmd_tip_prompt_due(CommandContext& ctx, Call&) {
  QUILLORY_RUN(ctx, [now = now_ms(), &run = ctx.tip_prompt_run()](AppState& app)
                        -> Answer<std::optional<std::uint32_t>> {
    auto due = app_read(app, [&](const Store& s) { return store_write_tip_prompt_check(s, now); });
    if (due && *due && run.covers(**due)) return std::nullopt;
    return due;
  });
}

asio::awaitable<platform::Answer> cmd_tip_prompt_shown(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(day, read_arg<std::uint32_t>("tip_prompt_shown", "day", call.payload));
  // Remembered before the store is asked, so a failed write still hides it.
  ctx.tip_prompt_run().record(*day);
  QUILLORY_RUN(ctx, [day = *day, now = now_ms()](AppState& app) {
    return app_read(app, [&](const Store& s) { return store_write_tip_prompt_shown(s, day, now); });
  });
}

}  // namespace quillory::desktop
