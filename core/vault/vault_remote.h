// The drive's Vault key: the record this PC publishes, the one-row copy
// (vault_remote) of a key another PC published that this PC does not know
// yet, the answer telling the page such a key waits for a decision, and the
// list of drive keys the user chose to ignore in favour of this PC's own.
//
// Store-level calls run one write transaction (or a read under the
// connection lock); the connection-level reads run inside the caller's.
// Database failures are `busy` or `db`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/store.h"
#include "core/time/time.h"
#include "core/vault/vault_json.h"

namespace quillory {

struct VaultKeyRecord {
  std::string key_id;
  std::uint64_t generation = 0;
  Timestamp made_at{};
  std::vector<std::uint8_t> salt;
  std::uint32_t m_cost_kib = 0, t_cost = 0, p_cost = 0;
  std::vector<std::uint8_t> wrapped_mk, kcv;
  std::vector<RetiredKey> retired;
};

// Which record wins between PCs: higher generation, then the earlier made
// time, then the smaller key id.
[[nodiscard]] bool vault_record_precedes(const VaultKeyRecord& a, const VaultKeyRecord& b);

struct VaultRemoteRow {
  std::optional<std::string> drive;  // "drive", "onedrive", or none for an old row
  std::string device;
  VaultKeyRecord record;
  std::string retired_text;  // the stored list, as written
};

[[nodiscard]] Result<std::optional<VaultRemoteRow>> vault_remote_read(Connection& conn);

// Drops the stored copy, whichever drive it came from.
[[nodiscard]] Status vault_remote_clear(Connection& conn);

struct DriveVaultKey {
  std::string key_id;
  bool has_vault = false;  // this PC has a Vault of its own
  bool own = false;        // the record came from this PC's own file
  bool asks = false;       // the user has not chosen to keep this PC's key over it
  bool operator==(const DriveVaultKey&) const = default;
};

// The drive key waiting for a decision: none when no copy is stored or its key
// is already this PC's current or a retired one.
[[nodiscard]] Result<std::optional<DriveVaultKey>> vault_remote_compare(Connection& conn, std::string_view device_id);
[[nodiscard]] Result<std::optional<DriveVaultKey>> vault_drive_key(const Store& store);

// The shared-file pass's choice for one drive (`provider` "drive" or
// "onedrive"): a (device id, record) pair or none. Answers whether the
// DriveVaultKey answer changed.
[[nodiscard]] Result<bool> vault_remote_store(const Store& store, std::string_view provider,
                                              const std::optional<std::pair<std::string, VaultKeyRecord>>& chosen);
// Drops the copy when its drive is no longer in use.
[[nodiscard]] Result<bool> vault_remote_tidy(const Store& store, std::span<const std::string> providers);

[[nodiscard]] Result<std::vector<std::string>> vault_keys_kept_read(Connection& conn);
// Keeps this PC's own key over the drive key `key_id`: `not_found` unless
// that key waits, came from this PC and this PC has a Vault.
[[nodiscard]] Status vault_keys_kept_update(const Store& store, std::string_view key_id);

// The record this PC publishes: none unless sealed notes sync here and the
// header has a key id and a generation of 0 or more, and its "vault.json"
// reads back.
[[nodiscard]] Result<std::optional<VaultKeyRecord>> vault_sync_state_read(Connection& conn);

}  // namespace quillory
