// The Vault's header row (table vault_header, always id 1): the Argon2id
// salt and parameters, the wrapped master key, the key check value, the
// current key id and the generation. Its presence is what "the Vault is set
// up" means.
//
// The readers run on the caller's connection (inside its read or write);
// vault_status_read takes the connection lock itself. Database failures are
// `busy` or `db`; a header column holding a value of the wrong type or an
// integer out of its range is `vault_corrupt`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/vault/vault_session.h"

namespace quillory {

class Store;

struct VaultHeader {
  std::vector<std::uint8_t> salt;
  std::uint32_t m_cost_kib = 0, t_cost = 0, p_cost = 0;
  std::vector<std::uint8_t> wrapped_mk, kcv;  // each nonce || ciphertext
  std::optional<std::string> key_id;          // NULL: the Vault cannot be unlocked
  std::int64_t generation = 0;
};

// The row, or none when the Vault is not set up.
[[nodiscard]] Result<std::optional<VaultHeader>> vault_header_read(Connection& conn);
[[nodiscard]] Result<bool> vault_header_exists(Connection& conn);
// Whether the Vault is set up, read under the connection lock.
[[nodiscard]] Result<bool> vault_status_read(const Store& store);
// The current key id; none without a row or with a NULL key id.
[[nodiscard]] Result<std::optional<std::string>> vault_header_key_id(Connection& conn);

// Succeeds only when the session is unlocked (vault_require_unlocked) and
// holds the header's current key: a key id is stored and equals the
// session's. Anything else is `vault_locked`, also a missing header; a failed
// read is `busy` or `db`.
[[nodiscard]] Status vault_current_key_id(Connection& conn, const VaultSession& session);

}  // namespace quillory
