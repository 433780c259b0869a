// The core side of Windows Hello unlock: the enrollment record under the
// settings key "windowsHello" (the credential's name, its challenge and the
// master key sealed under the Hello key), and the list of credentials still
// to delete from Windows under "windowsHelloStale".
//
// Store-level functions take the connection lock (writes: one transaction
// each); the *_in_tx and load steps run on the caller's connection inside its
// transaction. A damaged record reads as `vault_corrupt` from the record read
// and as no name from the name read; the stale list never fails on content.
// Hello keys are never stored.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/store.h"
#include "core/vault/vault_json.h"
#include "core/vault/vault_session.h"

namespace quillory {

// Associated data of the master key sealed under the Hello key.
inline constexpr std::string_view kVaultHelloLabel = "hello-master-wrap";
static_assert(kVaultHelloLabel.size() == 17);

[[nodiscard]] Result<bool> hello_record_exists(const Store& store);
[[nodiscard]] Result<std::optional<Enrollment>> hello_record_read(Connection& conn);
[[nodiscard]] Result<std::optional<std::string>> hello_credential_name_read(Connection& conn);
[[nodiscard]] Result<std::vector<std::string>> hello_stale_list_load(Connection& conn);
// Writes the last 8 names.
[[nodiscard]] Status hello_stale_list_put(Connection& conn, const std::vector<std::string>& names);

// Inside a key change: the record's credential (when it has a valid name)
// moves to the end of the stale list, and the record goes, damaged or not.
[[nodiscard]] Status hello_forget_in_tx(Connection& conn);

// Store level.
[[nodiscard]] Result<std::optional<Enrollment>> hello_record_read_shim(const Store& store);
[[nodiscard]] Result<std::optional<std::string>> hello_credential_name_shim(const Store& store);
[[nodiscard]] Result<std::vector<std::string>> hello_stale_list_read(const Store& store);
// Drops the names just deleted from Windows from the stale list.
[[nodiscard]] Status hello_stale_list_write(const Store& store, const std::vector<std::string>& deleted);
// Stores a new enrollment (replacing any older one) that wraps the session's
// master key under the Hello key: `vault_locked` unless the session is
// unlocked and holds the current key.
[[nodiscard]] Status hello_record_enable_shim(const Store& store, const VaultSession& session,
                                              std::string_view credential, std::span<const std::uint8_t> hello_key,
                                              std::span<const std::uint8_t> challenge);
// Deletes the record unless it names another valid credential (`vault_locked`).
[[nodiscard]] Status hello_record_delete(const Store& store, std::string_view deleted_credential);

// 32 random bytes for a new enrollment.
[[nodiscard]] std::array<std::uint8_t, 32> hello_new_challenge();
// The credential name of a challenge: the prefix and its 64 hex digits.
[[nodiscard]] std::string hello_credential_name_for(std::span<const std::uint8_t> challenge);

}  // namespace quillory
