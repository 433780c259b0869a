// The Hello unlock command handlers. The three that prompt first check the
// calling window (only the shown main window; hello_window otherwise, before
// any work), then run their work on the blocking pool under hello_lock.
// hello_status takes no lock. Successful enable and unlock start the re-seal.
#pragma once

#include "desktop/commands/kit/command_context.h"

namespace quillory::desktop {

QUILLORY_HANDLER(cmd_hello_status);
QUILLORY_HANDLER(cmd_hello_enable);
QUILLORY_HANDLER(cmd_hello_disable);
QUILLORY_HANDLER(cmd_hello_unlock);

}  // namespace quillory::desktop
