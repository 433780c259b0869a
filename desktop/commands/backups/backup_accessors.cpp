// The backups' accessors.
#include "desktop/commands/backups/backup_accessors.h"

#include <utility>

#include "core/backup/backup_settings_ops.h"
#include "core/backup/snapshot_catalog.h"
#include "core/backup/snapshot_restore.h"
#include "core/backup/snapshot_taking.h"
#include "desktop/app/app_state.h"
#include "desktop/app/unflushed_log.h"
#include "desktop/app/vault_slot.h"
#include "desktop/commands/backups/mirror_folder_choice.h"

namespace quillory::desktop {

Answer<BackupSettings> state_backup_settings(AppState& app) {
  return app_read(app, [](const Store& s) { return backup_settings_read(s); });
}

Answer<BackupSettings> state_backup_settings_save(AppState& app, const BackupSettings& settings) {
  return app_write(app, {Area::backups}, [&](const Store& s) { return backup_settings_set(s, settings); });
}

Answer<BackupSettings> state_backup_clear_mirror_folder(AppState& app) {
  return app_write(app, {Area::backups}, [](const Store& s) { return backup_settings_update(s, std::nullopt); });
}

// Does no checking of its own on this side: state_backup_choose_mirror_folder hands it the text
// mirror_folder_check answered, and another caller has to do the same.
Answer<BackupSettings> state_backup_set_mirror_folder(AppState& app, const std::string& folder) {
  return app_write(app, {Area::backups},
                   [&](const Store& s) { return backup_settings_set_checked_mirror(s, folder); });
}

Answer<std::optional<BackupSettings>> state_backup_choose_mirror_folder(AppState& app,
                                                                        const std::optional<std::string>& answer) {
  if (!answer) return std::optional<BackupSettings>();
  // Passed as a function so that the store is asked only once the folder itself has passed. The
  // path comes back by value, and this read is over before the write below starts.
  auto checked = mirror_folder_check(*answer, [&]() -> Answer<std::filesystem::path> {
    return app_read(app, [](const Store& s) -> Result<std::filesystem::path> { return s.data_dir(); });
  });
  if (!checked) return std::unexpected(checked.error());
  auto saved = state_backup_set_mirror_folder(app, *checked);
  if (!saved) return std::unexpected(saved.error());
  return std::optional<BackupSettings>(std::move(*saved));
}

Answer<Snapshot> state_snapshot_now(AppState& app) {
  return app_write(app, {Area::backups}, [](const Store& s) { return backup_snapshot_now(s); });
}

Answer<std::vector<Snapshot>> state_list_snapshots(AppState& app) {
  return app_read(app, [](const Store& s) { return backup_list_snapshots(s); });
}

Answer<RetentionReport> state_apply_retention(AppState& app) {
  return app_write(app, {Area::backups}, [](const Store& s) { return backup_apply_retention(s); });
}

Answer<void> state_delete_snapshot(AppState& app, std::string_view id) {
  // Announced even when the delete fails, so a list that still shows a snapshot which is already
  // gone gets read again.
  return app_write_announce_always(app, {Area::backups}, [&](const Store& s) { return backup_delete_snapshot(s, id); });
}

Answer<RestoreResult> state_restore_snapshot(AppState& app, std::string_view id) {
  vault_lock(app, LockReason::store_replaced);
  // Raised before the wait for the write side, not after it, so the interrupt is already visible
  // while this thread waits for the slot.
  app.sync_interrupt->store(true);
  auto write = app.store.write_blocking();
  Store* open = write.store();
  // Without an open store the slot stays as it was and nothing is announced.
  if (open == nullptr) return std::unexpected(no_store_error());

  // Should the restore never come back, the slot keeps pointing the user at
  // the folder that holds their notes from before it.
  const auto backups = store_backups_dir(*open).string();
  // `open` points into the slot's own value, so the store has to be moved out before the slot is
  // given its failure, and `open` must not be used after that.
  Store taken = std::move(*open);
  write.value() = SlotFailed{command_error_from_core(
      CoreError::restore_not_rolled_back(backups, "the restore stopped before it returned"))};
  vault_lock(app, LockReason::store_replaced);  // an unlock that came in meanwhile ends too

  UnflushedFolders unflushed;
  auto restored = backup_restore(std::move(taken), id, &unflushed);
  // Logged before the outcome is looked at, so folders that were not flushed show up for a failed
  // restore too.
  log_unflushed_folders(unflushed);
  if (restored) {
    // Runs while the slot is still locked, so no other thread sees the restored store before it
    // has been through the start-up steps.
    state_after_open(restored->store, app.first_paint, app.identity);
    RestoreResult answer{std::move(restored->snapshot), std::move(restored->pre_restore),
                         std::move(restored->warning)};
    write.value() = std::move(restored->store);
    // The lock goes before the events do, so whoever answers an event by reading the store does
    // not have to wait for this call.
    write.release();
    emit_data_changed(app, kAllAreas);
    app.sync_wake();
    app_state_emit(app, "themes-changed");
    return answer;
  }
  CommandError error = command_error_from_core(restored.error());
  if (restored.error().code() == ErrorCode::restore_not_rolled_back) {
    // The failure stays in the slot instead of a reopened store: the database could not be put
    // back, and its message leads the user to the backups folder.
    write.value() = SlotFailed{error};
  } else {
    // The running store was moved into backup_restore and is gone, so even a restore that changed
    // nothing, such as one for an unknown id, has to open the database again.
    write.value() = state_open_store(app.db_path, app.first_paint, app.identity);
  }
  write.release();
  emit_data_changed(app, {Area::backups});
  app_state_emit(app, "themes-changed");
  return std::unexpected(std::move(error));
}

}  // namespace quillory::desktop
