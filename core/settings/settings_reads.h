// Store reads of settings keys under the names the rest of the program asks
// for them by. Each runs one store read (the connection lock, no transaction)
// and answers what the key's own reader makes of the stored value, so a
// missing or damaged value gives defaults rather than an error; only a
// database failure fails a read. Any thread of the blocking pool or the sync
// worker may call them with a shared Store.
//
// The theme shelf switch is store_read_theme_shelf_enabled
// (core/settings/theme_shelf.h).
#pragma once

#include <cstdint>

#include "core/settings/detection_settings.h"
#include "core/errors/errors.h"
#include "core/settings/appearance_settings.h"
#include "core/settings/backup_settings.h"
#include "core/settings/editor_preferences.h"
#include "core/settings/general_settings.h"
#include "core/store/store.h"

namespace quillory {

[[nodiscard]] Result<GeneralSettings> store_read_general_settings(const Store& store);      // "general"
[[nodiscard]] Result<AppearanceSettings> store_read_appearance_settings(const Store& store);  // "appearance"
[[nodiscard]] Result<EditorPreferences> store_read_editor_preferences(const Store& store);    // "editor"
[[nodiscard]] Result<DetectionSettings> store_read_detection_settings(const Store& store);    // "detection"
[[nodiscard]] Result<BackupSettings> store_read_backup_settings(const Store& store);          // "backups"

// "vault" member "unlockMinutes": 5, 15, 30 or 60 when it holds exactly one of
// them as a plain non-negative integer (so not 30.0), else 15.
[[nodiscard]] Result<std::uint32_t> store_read_vault_unlock_minutes(const Store& store);

// Whether sealed notes travel with sync ("sync_vault"): the stored JSON
// boolean, else off.
[[nodiscard]] Result<bool> store_read_sync_vault_setting(const Store& store);
// Whether pictures travel with sync ("sync_attachments"): the stored JSON
// boolean, else on.
[[nodiscard]] Result<bool> store_read_sync_attachments_setting(const Store& store);

// Whether a "windowsHello" row exists, that is whether Windows Hello unlock
// is set up; its content is not looked at.
[[nodiscard]] Result<bool> store_read_windows_hello_set(const Store& store);

}  // namespace quillory
