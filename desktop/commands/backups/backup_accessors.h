// The backups' store work through AppState: each accessor read-locks the
// store slot for one core call (`no_store` while no store is open) and the
// changing ones announce "data-changed" for backups after a success (delete:
// after any attempt); backups never wake the sync worker.
//
// The restore is the exception: it locks the Vault (storeReplaced), takes the
// slot's write side, leaves a failure naming the `backups` folder in the slot
// while it runs (so a restore that never returns leaves the user pointed at
// their notes), and puts the restored store, or the store opened again, or
// the restore_not_rolled_back failure in its place.
//
// Threads: blocking-pool threads only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backup/snapshot_retention.h"
#include "core/settings/backup_settings.h"
#include "core/store/snapshots/snapshot_records.h"
#include "desktop/app/accessors.h"
#include "desktop/payloads/answers/backup_answers.h"

namespace quillory::desktop {

[[nodiscard]] Answer<BackupSettings> state_backup_settings(AppState& app);
[[nodiscard]] Answer<BackupSettings> state_backup_settings_save(AppState& app, const BackupSettings& settings);
[[nodiscard]] Answer<BackupSettings> state_backup_clear_mirror_folder(AppState& app);
// Stores a checked folder text as the mirror folder.
[[nodiscard]] Answer<BackupSettings> state_backup_set_mirror_folder(AppState& app, const std::string& folder);
// The dialog's answer checked (mirror_folder_choice.h) and stored; none when
// the dialog was cancelled.
[[nodiscard]] Answer<std::optional<BackupSettings>> state_backup_choose_mirror_folder(
    AppState& app, const std::optional<std::string>& answer);
[[nodiscard]] Answer<Snapshot> state_snapshot_now(AppState& app);
[[nodiscard]] Answer<std::vector<Snapshot>> state_list_snapshots(AppState& app);
[[nodiscard]] Answer<RetentionReport> state_apply_retention(AppState& app);
[[nodiscard]] Answer<void> state_delete_snapshot(AppState& app, std::string_view id);
// Everything but the hotkey and Pop steps, which need the shell's states.
[[nodiscard]] Answer<RestoreResult> state_restore_snapshot(AppState& app, std::string_view id);

}  // namespace quillory::desktop
