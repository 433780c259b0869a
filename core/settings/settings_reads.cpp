/*
 * Gives settings keys one-call reads on a Store. Some functions hand over to the key's own getter,
 * others open store_read and run a loader on the connection it supplies, and the two sync switches
 * share read_flag, differing only in key and fallback.
 */
#include "core/settings/settings_reads.h"

#include <string_view>

#include "core/store/settings_table.h"
#include "core/settings/vault_settings.h"
#include "core/store/query.h"
#include "core/store/row_queries.h"

namespace quillory {

namespace {

// A flag kept as a bare JSON boolean under its own key.
Result<bool> read_flag(const Store& store, std::string_view key, bool fallback) {
  return store_read(store, [&](Connection& c) -> Result<bool> {
    QUILLORY_TRY_ASSIGN(auto value, settings_read_value(c, key));
    // The kind check must come before get<bool>(), which throws on a JSON value that is not a
    // boolean.
    if (!value || !value->is_boolean()) return fallback;
    return value->get<bool>();
  });
}

}  // namespace

Result<GeneralSettings> store_read_general_settings(const Store& store) { return general_settings_get(store); }

Result<AppearanceSettings> store_read_appearance_settings(const Store& store) {
  return appearance_settings_get(store);
}

Result<EditorPreferences> store_read_editor_preferences(const Store& store) { return editor_preferences_get(store); }

Result<DetectionSettings> store_read_detection_settings(const Store& store) {
  return store_read(store, [](Connection& c) { return detection_settings_load(c); });
}

Result<BackupSettings> store_read_backup_settings(const Store& store) {
  return store_read(store, [](Connection& c) { return backup_settings_load(c); });
}

Result<std::uint32_t> store_read_vault_unlock_minutes(const Store& store) {
  QUILLORY_TRY_ASSIGN(auto settings, vault_settings_get(store));
  return settings.unlock_minutes;
}

Result<bool> store_read_sync_vault_setting(const Store& store) { return read_flag(store, "sync_vault", false); }

// With true as the fallback, a stored 0 or "false" in quotes reads as on; only the JSON boolean
// false turns it off.
Result<bool> store_read_sync_attachments_setting(const Store& store) {
  return read_flag(store, "sync_attachments", true);
}

Result<bool> store_read_windows_hello_set(const Store& store) {
  return store_read(store, [](Connection& c) {
    // Tests for the row alone, so even a stored null counts as set up.
    return settings_has(c, "windowsHello");
  });
}

}  // namespace quillory
