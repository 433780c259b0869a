// The installed fonts command: the font families the editor may offer.
#include "desktop/commands/command_handlers.h"
#include "desktop/commands/kit/command_kit.h"
#include "desktop/fonts/font_families.h"

namespace quillory::desktop {

asio::awaitable<platform::Answer> cmd_installed_fonts(CommandContext& ctx, Call&) {
  QUILLORY_RUN(ctx, [](AppState&) { return installed_font_families(); });
}

}  // namespace quillory::desktop
