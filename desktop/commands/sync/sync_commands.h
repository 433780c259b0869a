// The sync panel's commands: sync_status (how each stack syncs and what the
// drives offer), sync_panel (the panel opened or closed) and sync_now; the
// options (sync_options, sync_set_attachments, sync_set_vault) and joining a
// stack a drive holds (sync_add); what waits for the user (sync_waiting,
// sync_held) and the answers (sync_answer_deletes, sync_answer_held). The two
// that only tell the worker answer at once; the others run on the blocking
// pool. Those that need the sync worker answer `internal` without it.
#pragma once

#include "desktop/commands/kit/command_context.h"

namespace quillory::desktop {

QUILLORY_HANDLER(cmd_sync_status);
QUILLORY_HANDLER(cmd_sync_panel);
QUILLORY_HANDLER(cmd_sync_now);
QUILLORY_HANDLER(cmd_sync_options);
QUILLORY_HANDLER(cmd_sync_set_attachments);
QUILLORY_HANDLER(cmd_sync_set_vault);
QUILLORY_HANDLER(cmd_sync_add);
QUILLORY_HANDLER(cmd_sync_waiting);
QUILLORY_HANDLER(cmd_sync_held);
QUILLORY_HANDLER(cmd_sync_answer_deletes);
QUILLORY_HANDLER(cmd_sync_answer_held);

}  // namespace quillory::desktop
