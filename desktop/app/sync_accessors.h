// The accessors only the sync worker calls: tidying the drives' Vault key
// copies and taking a new device id for a copied store. Blocking; the worker
// thread only.
#pragma once

#include <span>
#include <string>

#include "desktop/app/accessors.h"
#include "desktop/app/app_state.h"

namespace quillory::desktop {

// Drops the Vault key copies of drives no synced stack uses (`drive_keys`
// holds "drive" or "onedrive" once per synced stack); announces vault when
// one went.
[[nodiscard]] Answer<bool> state_vault_remote_tidy(AppState& app, std::span<const std::string> drive_keys);

// Takes a new device id under the write side of the store slot (the store's
// in-memory id changes) and answers it.
[[nodiscard]] Answer<std::string> state_copied_store_new_id(AppState& app);

}  // namespace quillory::desktop
