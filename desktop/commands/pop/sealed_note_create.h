// Creating a note straight into the Vault from the desktop side, as the Pop
// window's sealed pop needs it: the unlocked session is taken from AppState
// (extended on use; one that ran out locks the Vault with reason timer), the
// core creates and seals the note in one transaction under the store's
// write accessor (areas vault and notes), and a `vault_locked` answer locks
// the Vault if the session used is still the current one.
// Without a session: `vault_not_set_up` when no Vault exists, else
// `vault_locked`. Threads: the blocking pool.
#pragma once

#include <string>

#include "core/store/notes/note_inputs.h"
#include "core/store/records/note_record.h"
#include "desktop/app/accessors.h"

namespace quillory::desktop {

[[nodiscard]] Answer<Note> state_note_create_vaulted(AppState& app, const std::string& stack_id,
                                                     const NewNote& note);

}  // namespace quillory::desktop
