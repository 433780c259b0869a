// The link-title commands that need no page fetch: the preview of a note's
// link title and the switch.
#include "core/link_titles/link_titles.h"
#include "desktop/commands/command_handlers.h"
#include "desktop/commands/kit/command_kit.h"

namespace quillory::desktop {

asio::awaitable<platform::Answer> cmd_link_preview(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(note_id, read_arg<std::string>("link_preview", "noteId", call.payload));
  QUILLORY_RUN(ctx, [note_id = std::move(*note_id)](AppState& app) {
    return app_read(app, [&](const Store& s) -> Result<LinkTitleAnswer> {
      QUILLORY_TRY_ASSIGN(auto p, link_preview_read(s, note_id));
      return LinkTitleAnswer{p.enabled, std::move(p.title)};
    });
  });
}

asio::awaitable<platform::Answer> cmd_link_titles_enabled(CommandContext& ctx, Call&) {
  QUILLORY_RUN(ctx, [](AppState& app) {
    return app_read(app, [](const Store& s) { return link_titles_enabled(s); });
  });
}

asio::awaitable<platform::Answer> cmd_set_link_titles_enabled(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(enabled, read_arg<bool>("set_link_titles_enabled", "enabled", call.payload));
  QUILLORY_RUN(ctx, [enabled = *enabled](AppState& app) {
    return app_quiet_write(app, {Area::settings, Area::notes}, [&](const Store& s) -> Result<bool> {
      QUILLORY_TRY(set_link_titles_enabled(s, enabled));
      return enabled;
    });
  });
}

}  // namespace quillory::desktop
