// Reading and patching the "vault" settings object.
#include "core/settings/vault_settings.h"

#include <algorithm>
#include <utility>

#include "core/store/settings_table.h"
#include "core/settings/settings_fields.h"
#include "core/store/store.h"

namespace quillory {

namespace {
constexpr std::string_view kVaultKey = "vault";

// Takes 64 bits so that a stored number is compared before it is narrowed; 4294967301 cut to 32
// bits would be 5 and pass as a choice.
bool is_choice(std::uint64_t minutes) {
  return std::ranges::find(kUnlockMinuteChoices, minutes) != kUnlockMinuteChoices.end();
}
}  // namespace

// A missing member, a value of another type and a number outside the choices all give the default,
// so a damaged setting never becomes an error or an unlisted time.
std::uint32_t vault_unlock_minutes(const nlohmann::json& stored) {
  const nlohmann::json* m = settings_member(stored, "unlockMinutes");
  if (m == nullptr || !m->is_number_unsigned()) return kDefaultUnlockMinutes;
  const auto minutes = m->get<std::uint64_t>();
  return is_choice(minutes) ? static_cast<std::uint32_t>(minutes) : kDefaultUnlockMinutes;
}

Result<VaultSettings> vault_settings_get(const Store& store) {
  return store_read(store, [](Connection& conn) -> Result<VaultSettings> {
    QUILLORY_TRY_ASSIGN(auto object, settings_read_object(conn, kVaultKey));
    return VaultSettings{vault_unlock_minutes(object)};
  });
}

Status vault_settings_write(Connection& conn, const nlohmann::json& object) {
  return settings_put_json(conn, kVaultKey, settings_json_text(object));
}

Result<VaultSettings> vault_settings_update(const Store& store, const VaultSettingsPatch& patch) {
  // A caller's bad value is refused before the store is touched, whereas a bad stored value
  // quietly reads as the default.
  if (patch.unlock_minutes && !is_choice(*patch.unlock_minutes)) {
    return fail(CoreError::invalid_input("the Vault stays unlocked for 5, 15, 30 or 60 minutes"));
  }
  auto edit = [&](nlohmann::json& object) -> Status {
    // With an empty patch the object stays as it is, and the answer is simply the current setting.
    if (patch.unlock_minutes) object["unlockMinutes"] = *patch.unlock_minutes;
    return {};
  };
  // Uses the same reading rule as vault_settings_get, so both report the same minutes for the same
  // object.
  auto read_back = [](const nlohmann::json& object) { return VaultSettings{vault_unlock_minutes(object)}; };
  return settings_patch(store, kVaultKey, edit, read_back);
}

Result<VaultSettings> vault_settings_set(const Store& store, const VaultSettingsPatch& patch) {
  return vault_settings_update(store, patch);
}

}  // namespace quillory
