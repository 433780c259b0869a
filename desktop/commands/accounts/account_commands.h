// The drive account commands: sync_connect (the browser sign-in, kept as the
// drive's saved account), sync_connect_cancel, sync_disconnect (the drive's
// stacks stop syncing and its sign-in is forgotten) and sync_accounts (both
// drives' states). Without the registered accounts state they answer
// `internal`.
#pragma once

#include "desktop/commands/kit/command_context.h"

namespace quillory::desktop {

QUILLORY_HANDLER(cmd_sync_accounts);
QUILLORY_HANDLER(cmd_sync_connect);
QUILLORY_HANDLER(cmd_sync_connect_cancel);
QUILLORY_HANDLER(cmd_sync_disconnect);

}  // namespace quillory::desktop
