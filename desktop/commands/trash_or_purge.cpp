/*
 * Settles what happens to a list of notes and does it in one store write: the retention setting
 * picks moving or deleting, and the choice goes back with the number of notes changed.
 */
#include "desktop/commands/trash_or_purge.h"

#include <utility>

#include "core/settings/general_settings.h"
#include "core/store/stream/note_removal.h"

namespace quillory::desktop {

Result<TrashDecision> store_trash_or_purge(const Store& store, std::span<const std::string> ids, bool only_trash) {
  return store_write(store, [&](Connection& c) -> Result<TrashDecision> {
    QUILLORY_TRY_ASSIGN(auto settings, general_settings_get(c));
    const bool keeps = settings.trash_retention != TrashRetention::immediate;
    if (!keeps && only_trash) return TrashDecision{TrashChoice::refused, 0};
    const TrashChoice choice = keeps ? TrashChoice::trashed : TrashChoice::purged;
    // The choice still follows the setting, so an empty list can answer purged with 0.
    if (ids.empty()) return TrashDecision{choice, 0};
    QUILLORY_TRY_ASSIGN(auto n,
                        keeps ? store_notes_set_removed(c, store.device_id(), ids, RemovalColumn::deleted_at, true)
                              : store_notes_purge(c, store.device_id(), ids));
    return TrashDecision{choice, n};
  });
}

}  // namespace quillory::desktop
