// The Hello unlock command handlers. The three that prompt first check the
// calling window (only the shown main window; hello_window otherwise, before
// any work), then run their work on the blocking pool under hello_lock.
// hello_status takes no lock. Successful enable and unlock start the re-seal.
#pragma once

#include "desktop/commands/command_context.h"

namespace quillory::desktop {

asio::awaitable<platform::Answer> cmd_hello_status(CommandContext& ctx, Call& call);
asio::awaitable<platform::Answer> cmd_hello_enable(CommandContext& ctx, Call& call);
asio::awaitable<platform::Answer> cmd_hello_disable(CommandContext& ctx, Call& call);
asio::awaitable<platform::Answer> cmd_hello_unlock(CommandContext& ctx, Call& call);

}  // namespace quillory::desktop
