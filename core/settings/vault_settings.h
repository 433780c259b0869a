// Vault settings: how long the Vault stays unlocked after an unlock, in
// minutes (5, 15, 30 or 60; 15 by default). Stored as one JSON object under
// settings key "vault"; members another version wrote survive every patch.
// vault_unlock_minutes is pure; the others run on the caller's connection or
// take the store's connection lock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/errors/errors.h"
#include "core/json/value/json_value.h"
#include "core/store/connection.h"

namespace quillory {

class Store;

inline constexpr std::uint32_t kDefaultUnlockMinutes = 15;
inline constexpr std::array<std::uint32_t, 4> kUnlockMinuteChoices = {5, 15, 30, 60};

struct VaultSettings {
  std::uint32_t unlock_minutes = kDefaultUnlockMinutes;

  bool operator==(const VaultSettings&) const = default;
};

struct VaultSettingsPatch {
  std::optional<std::uint32_t> unlock_minutes;

  bool operator==(const VaultSettingsPatch&) const = default;
};

// The minutes a stored "vault" value holds: a JSON integer that is one of the
// four choices, else 15. It cannot fail.
[[nodiscard]] std::uint32_t vault_unlock_minutes(const nlohmann::json& stored);

[[nodiscard]] Result<VaultSettings> vault_settings_get(const Store& store);

// Writes the object under "vault" (compact, members in name order).
[[nodiscard]] Status vault_settings_write(Connection& conn, const nlohmann::json& object);

// In one write transaction: refuses minutes other than the four choices with
// `invalid_input` "the Vault stays unlocked for 5, 15, 30 or 60 minutes"
// (nothing written), sets the member when the patch gives it, writes the
// object back (also for an empty patch) and answers the minutes it holds.
[[nodiscard]] Result<VaultSettings> vault_settings_update(const Store& store, const VaultSettingsPatch& patch);

// The page's entry for changing the settings; the same as vault_settings_update.
[[nodiscard]] Result<VaultSettings> vault_settings_set(const Store& store, const VaultSettingsPatch& patch);

}  // namespace quillory
