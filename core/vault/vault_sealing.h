// The Vault's sealing entry points: seal an existing note, and create a note
// straight into the Vault. Each runs one write transaction of its own (the
// picture frame, so picture files go only once the seal has committed), then
// scrubs the store so no plain copy of the secret lingers in the full-text
// segments or the write-ahead log.
//
// Any thread of the blocking pool may call them with a shared Store and the
// current session.
#pragma once

#include <string_view>

#include "core/errors/errors.h"
#include "core/notes/note_inputs.h"
#include "core/store/records/note_record.h"
#include "core/store/store.h"
#include "core/vault/vault_session.h"

namespace quillory {

// Seals the note under `label`; pictures nothing links any more are deleted.
// A failed scrub after the commit answers `scrub_failed`; the seal stays.
[[nodiscard]] Result<Note> vault_seal_note(const Store& store, const VaultSession& session, std::string_view note_id,
                                           std::string_view label);

// Creates the note in `stack_id` as an ordinary note would be created, except
// that #hashtags in its text never become tags, labels it from its plain text
// and creation time, and seals it, all in one transaction: `vault_locked`
// (nothing created) when the session is locked or not the Vault's current
// key. A failed scrub after the commit answers `scrub_failed`; the note stays.
[[nodiscard]] Result<Note> vault_create_sealed_note(const Store& store, const VaultSession& session,
                                                    std::string_view stack_id, const NewNote& note);

}  // namespace quillory
