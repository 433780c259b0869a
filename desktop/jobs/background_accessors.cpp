/*
 * Binds each background store operation to an AppState accessor, and the choice of accessor
 * decides who hears of it. Writes that the page must see name their areas, while app_read serves
 * the operations that announce nothing, even though some of them delete or update data.
 */
#include "desktop/jobs/background_accessors.h"

#include "core/claude/prepare/claude_text_prepare.h"
#include "core/backup/snapshot_taking.h"
#include "core/settings/general_settings.h"
#include "core/store/stream/note_removal.h"

namespace quillory::desktop {

std::optional<std::uint32_t> trash_retention_days(TrashRetention retention) {
  switch (retention) {
    case TrashRetention::immediate:
      return std::nullopt;
    case TrashRetention::days7:
      return 7;
    case TrashRetention::days15:
      return 15;
    case TrashRetention::days30:
      return 30;
  }
  // Reached only by a value outside the enumerators, which then purges nothing, just as
  // `immediate` does.
  return std::nullopt;
}

Answer<std::uint32_t> state_trash_empty_by_retention(AppState& app) {
  return app_write(app, {Area::notes, Area::vault}, [](const Store& store) -> Result<std::uint32_t> {
    // Read in the same store call as the purge, so the purge goes by the setting of that moment. A
    // failed read returns its error before anything is deleted.
    QUILLORY_TRY_ASSIGN(auto general, general_settings_get(store));
    const auto days = trash_retention_days(general.trash_retention);
    // Zero days would empty the whole Trash: "immediate" leaves it alone.
    if (!days) return 0u;
    return store_trash_empty(store, *days);
  });
}

Answer<AttachmentGcCounts> state_attachments_gc(AppState& app) {
  return app_read(app, [](const Store& store) { return attachments_gc(store); });
}

Answer<std::optional<Snapshot>> state_backup_daily_check(AppState& app, const DateTime& local_now) {
  // Announced after every successful run, a snapshot taken or not.
  return app_quiet_write(app, {Area::backups},
                         [&](const Store& store) { return backup_daily_check(store, local_now); });
}

Answer<SealedPictureSweep> state_sealed_attachments_sweep(AppState& app) {
  return app_read(app, [](const Store& store) { return attachments_sweep_sealed(store); });
}

Answer<std::uint32_t> state_claude_text_prepare_batch(AppState& app) {
  return app_read(app, [](const Store& store) { return claude_text_prepare_batch(store); });
}

}  // namespace quillory::desktop
