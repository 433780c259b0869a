// The Vault's command handlers. Each reads its arguments (a missing or
// wrong-typed one rejects the call before any work; passphrases are read into
// SecretText and wiped), runs one body on the blocking pool under the command
// guard and answers. The sealing and reading commands check and extend the
// unlock session first and lock it (reason timer) when they find it run out;
// unlocks install their session only when no lock came in meanwhile, and the
// successful ones start the re-seal. Log target
// quillory_desktop_lib::commands::vault.
#pragma once

#include "desktop/commands/kit/command_context.h"

namespace quillory::desktop {

// Sealing, reading and locking
QUILLORY_HANDLER(cmd_vault_note);
QUILLORY_HANDLER(cmd_vault_notes);
QUILLORY_HANDLER(cmd_note_create_vaulted);
QUILLORY_HANDLER(cmd_unvault_note);
QUILLORY_HANDLER(cmd_vault_relabel);
QUILLORY_HANDLER(cmd_vault_suggest_label);
QUILLORY_HANDLER(cmd_vault_reveal);
QUILLORY_HANDLER(cmd_vault_copy);
QUILLORY_HANDLER(cmd_search_vault);
QUILLORY_HANDLER(cmd_vault_lock);
// State, passphrase and the drive's key
QUILLORY_HANDLER(cmd_vault_status);
QUILLORY_HANDLER(cmd_vault_create);
QUILLORY_HANDLER(cmd_vault_unlock);
QUILLORY_HANDLER(cmd_vault_settings);
QUILLORY_HANDLER(cmd_set_vault_settings);
QUILLORY_HANDLER(cmd_vault_change_passphrase);
QUILLORY_HANDLER(cmd_vault_drive_key);
QUILLORY_HANDLER(cmd_vault_adopt);
QUILLORY_HANDLER(cmd_vault_keep_own_key);

}  // namespace quillory::desktop
