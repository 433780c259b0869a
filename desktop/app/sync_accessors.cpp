#include "desktop/app/sync_accessors.h"

#include "core/sync/device_identity.h"
#include "core/vault/vault_remote.h"
#include "desktop/app/command_errors.h"
#include "desktop/app/events.h"

namespace quillory::desktop {

Answer<bool> state_vault_remote_tidy(AppState& app, std::span<const std::string> drive_keys) {
  auto changed = app_read(app, [&](const Store& s) -> Result<bool> {
    // Raised since the run began (a restore or a retry may have swapped the
    // store in under it), the list says nothing of the open store's stacks.
    // Looked at under the slot, which a swap needs whole.
    if (app.sync_interrupt->load()) return false;
    return vault_remote_tidy(s, drive_keys);
  });
  if (changed && *changed) emit_data_changed(app, {Area::vault});
  return changed;
}

Answer<std::string> state_copied_store_new_id(AppState& app) {
  auto write = app.store.write_blocking();
  auto* store = std::get_if<Store>(&write.value());
  if (store == nullptr) return std::unexpected(no_store_error());
  auto fresh = sync_take_new_device_id(*store);
  if (!fresh) return std::unexpected(command_error_from_core(fresh.error()));
  return *fresh;
}

}  // namespace quillory::desktop
