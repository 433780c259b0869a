// The two key changes that retire the Hello record, run under hello_lock and
// followed by the stale-credential clean-up: the passphrase change and the
// adoption of a drive's key. The backend has no window (they only delete).
//
// Threads: the blocking pool (both derive keys with Argon2id).
#pragma once

#include <optional>
#include <string>

#include "desktop/app/accessors.h"
#include "desktop/hello/hello_backend.h"
#include "desktop/payloads/answers/vault_answers.h"
#include "desktop/payloads/secret_text.h"

namespace quillory::desktop {

// vault_change_passphrase: on success or scrub_failed, "data-changed" vault,
// then the Vault locks with reason manual (the lock count raised first) and
// the stale credentials are removed. Answers the change's result.
[[nodiscard]] Answer<void> hello_guarded_passphrase_change(AppState& app, const HelloBackend& backend,
                                                           SecretText old_passphrase, SecretText new_passphrase);

// vault_adopt: the adopted key's session is installed when no lock came in
// meanwhile (else expiresAt is null); "data-changed" vault and notes with a
// sync wake-up on success.
[[nodiscard]] Answer<VaultAdoptResult> hello_guarded_adopt(AppState& app, const HelloBackend& backend,
                                                           SecretText passphrase,
                                                           std::optional<SecretText> old_passphrase,
                                                           const std::string& key_id);

}  // namespace quillory::desktop
