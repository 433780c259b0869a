// The Backups section's command handlers. Each reads its arguments (a bad one
// rejects the call before any work), runs one body on the blocking pool under
// the command guard through the accessors of backup_accessors.h, and answers
// JSON or the CommandError. backup_pick_mirror_folder shows the shell's
// folder dialog from its body (no dialogs registered: `mirror_folder`, "Quillory
// could not show the folder dialog.");
// restore_snapshot registers the shortcuts again and re-applies the Pop
// window's keep-warm rule after the store changed hands, whatever the outcome.
#pragma once

#include "desktop/commands/kit/command_context.h"

namespace quillory::desktop {

QUILLORY_HANDLER(cmd_backup_settings);
QUILLORY_HANDLER(cmd_set_backup_settings);
QUILLORY_HANDLER(cmd_backup_pick_mirror_folder);
QUILLORY_HANDLER(cmd_backup_clear_mirror_folder);
QUILLORY_HANDLER(cmd_snapshot_now);
QUILLORY_HANDLER(cmd_list_snapshots);
QUILLORY_HANDLER(cmd_apply_retention);
QUILLORY_HANDLER(cmd_restore_snapshot);
QUILLORY_HANDLER(cmd_delete_snapshot);

}  // namespace quillory::desktop
