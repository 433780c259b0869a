// Setting up the Vault and opening its master key with the passphrase.
//
// The passphrase never reaches the store: Argon2id turns it and the stored
// salt into a key-encryption key, which exists only while the master key is
// wrapped or unwrapped and is wiped right after. Both functions run a 64 MiB
// derivation: call them on the blocking pool, never on an event loop. Neither
// holds the connection lock during the derivation.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/crypto/secret_bytes.h"
#include "core/errors/errors.h"
#include "core/vault/vault_header.h"
#include "core/vault/vault_session.h"

namespace quillory {

class Store;

// Makes a master key, wraps it under the passphrase, writes the header row and
// answers an open session holding the key (installing it is the caller's job).
// A passphrase under 8 characters (counted as Unicode characters, untrimmed)
// is `invalid_input`; an existing header, before the derivation or found by
// the write that inserts it, is `vault_already_set_up`. A failed setup writes
// nothing.
[[nodiscard]] Result<std::shared_ptr<VaultSession>> core_vault_create(const Store& store, std::string_view passphrase,
                                                                      std::uint32_t minutes);

// The header fields of a fresh master key wrapped under `passphrase` at the
// costs this program writes (65536 KiB, 3 passes, 1 lane): a new salt, the
// wrapped key, its key check value and a new key id (generation left 0). The
// key-encryption key exists only inside this call.
[[nodiscard]] Result<VaultHeader> vault_wrap_new_master_key(std::string_view passphrase,
                                                            const SecretBytes& master_key);

// Opens the 32-byte master key of `header`. Argon2id parameters out of range
// are refused before any derivation (`vault_corrupt`); a failed derivation is
// `crypto_failure`; a wrapped key that does not open is `wrong_passphrase`
// (damage to it looks the same); short wrapped values, a master key that is
// not 32 bytes and a key check value that does not open are `vault_corrupt`.
[[nodiscard]] Result<SecretBytes> vault_unwrap_master_key(const VaultHeader& header, std::string_view passphrase);

}  // namespace quillory
