#include "desktop/commands/import/import_commands.h"

#include "desktop/commands/import/user_text_file.h"
#include "desktop/commands/kit/command_kit.h"

namespace quillory::desktop {

asio::awaitable<platform::Answer> cmd_read_file_text(CommandContext& ctx, Call& call) {
  QUILLORY_ARG(path, read_arg<std::string>("read_file_text", "path", call.payload));
  QUILLORY_RUN(ctx, [path = std::move(*path)](AppState&) { return user_text_file_read(path); });
}

}  // namespace quillory::desktop
