// The Vault's keys around the master key: proving a candidate master key
// against the key check value, the retired keys kept under the current one
// (read, classified, re-wrapped at a key change and installed with the new
// header), and the guard that a key change's write runs behind.
//
// Reads run on the caller's connection, inside its read or write
// transaction; none opens a transaction of its own. Database failures are
// `busy` or `db`. Opened keys are SecretBytes and wiped on every path.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/crypto/secret_bytes.h"
#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/time/time.h"
#include "core/vault/vault_header.h"
#include "core/vault/vault_json.h"
#include "core/vault/vault_session.h"

namespace quillory {

// vault_keys: key id → wrapped blob, in key id (byte) order.
using VaultRetiredKeys = std::map<std::string, std::vector<std::uint8_t>>;
// What replaces vault_keys at a key change, each wrapped under the new key.
using VaultRetiredList = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

[[nodiscard]] Result<VaultRetiredKeys> vault_keys_read(Connection& conn);

// Whether `master_key` is the Vault's current key: its key check value opens
// under it to exactly the key-check marker. `vault_not_set_up` without a
// header; `vault_corrupt` for a short, unopenable or foreign key check value.
[[nodiscard]] Status vault_check_key(Connection& conn, std::span<const std::uint8_t> master_key);

// True unless the id is the current key id or a retired one (no current key
// id: true without looking further).
[[nodiscard]] Result<bool> vault_key_id_unknown(Connection& conn, std::string_view key_id);
// True when the id is the current key id or a retired one.
[[nodiscard]] Result<bool> vault_key_ids_known(Connection& conn, std::string_view key_id);

// `busy` unless the header still holds `key_id` and vault_keys still holds
// exactly `retired` (the same ids and blobs): a key change read these before
// its slow work and must not overwrite a change made meanwhile.
[[nodiscard]] Status vault_key_state_unchanged(Connection& conn, std::string_view key_id,
                                               const VaultRetiredKeys& retired);

// The keys an unlocked session can open entries with.
struct VaultKeyContext {
  std::string current_key_id;
  VaultRetiredKeys retired;
};

// `vault_locked` unless the session is unlocked and holds the header's key.
[[nodiscard]] Result<VaultKeyContext> vault_key_context(Connection& conn, const VaultSession& session);

// NULL or the current id: current; a retired id: retired (with a copy of its
// blob); anything else: unknown.
[[nodiscard]] VaultKeyRef vault_key_ref(const VaultKeyContext& ctx, const std::optional<std::string>& entry_key_id);

// Every retired key re-wrapped from the old master key to the new one (key id
// order), then the old key itself under its old id. A retired key that does
// not open under the old key is `vault_corrupt`.
[[nodiscard]] Result<VaultRetiredList> vault_retire_keys(std::span<const std::uint8_t> old_key,
                                                         std::string_view old_key_id,
                                                         const VaultRetiredKeys& retired,
                                                         std::span<const std::uint8_t> new_key);

// Of a drive record's retired keys, in their order, those its master key
// really opens, each kept as it came: an entry under the record's own key id
// is dropped without being tried, and so is any that fails to open. Every
// opened key is wiped at once. Never fails and reports nothing.
[[nodiscard]] std::vector<RetiredKey> vault_retired_keep_openable(std::vector<RetiredKey> retired,
                                                                  std::string_view current_key_id,
                                                                  std::span<const std::uint8_t> master_key);

// The header a key change writes; `header.key_id` must be set.
struct VaultNewHeader {
  VaultHeader header;
  Timestamp created_at{};
};

// Inside a key change's write, after vault_key_state_unchanged: replaces
// vault_keys with `retired` (less any entry under the new key id), rewrites
// the header (`vault_not_set_up` when there is none), empties vault_remote and
// retires the Windows Hello enrollment, which wraps the old key; marks a page
// rewrite pending for the next scrub.
[[nodiscard]] Status vault_install_key(Connection& conn, Timestamp changed_at, const VaultNewHeader& next,
                                       const VaultRetiredList& retired);

// The Argon2id costs a stored header may ask for; anything else is damage
// (or a restored file that would exhaust memory) and is refused before
// deriving: 1..64 passes, 1..64 lanes, 8..1,048,576 KiB and 8 KiB per lane.
[[nodiscard]] bool vault_kdf_costs_usable(std::uint32_t m_cost_kib, std::uint32_t t_cost, std::uint32_t p_cost);

}  // namespace quillory
