// The sync panel's commands: sync_status (how each stack syncs and what the
// drives offer), sync_panel (the panel opened or closed) and sync_now. The
// two that only tell the worker answer at once; sync_status runs on the
// blocking pool. Without a registered sync worker they answer `internal`.
#pragma once

#include "desktop/commands/kit/command_context.h"

namespace quillory::desktop {

QUILLORY_HANDLER(cmd_sync_status);
QUILLORY_HANDLER(cmd_sync_panel);
QUILLORY_HANDLER(cmd_sync_now);

}  // namespace quillory::desktop
