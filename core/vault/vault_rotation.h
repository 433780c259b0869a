// Changing the Vault's passphrase. The change replaces the master key: the
// new passphrase wraps a fresh key under a fresh key id, the old key joins
// the retired keys and every retired key is wrapped again under the new one.
// Sealed entries stay as they are and open through their retired key until
// the re-seal after the next unlock moves them. Windows Hello, which wraps
// the old key, is switched off by the same write.
//
// Blocking-pool work: both derivations run outside the connection lock, and
// the write re-checks that the keys it read are still the stored ones.
#pragma once

#include <string_view>

#include "core/errors/errors.h"
#include "core/store/store.h"

namespace quillory {

// `invalid_input` for a new passphrase under 8 characters (tested first);
// `vault_not_set_up`; `vault_corrupt`; `wrong_passphrase`; `crypto_failure`;
// `busy` when the keys changed meanwhile. A failed scrub after the commit is
// `scrub_failed`, with the change made. No session is returned: one opened
// before the change no longer holds the current key.
[[nodiscard]] Status vault_change_passphrase_rotate(const Store& store, std::string_view old_passphrase,
                                                    std::string_view new_passphrase);

}  // namespace quillory
