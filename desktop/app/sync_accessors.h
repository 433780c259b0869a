// The accessors only the sync worker calls: its reads and passes guarded by
// the run's device id, tidying the drives' Vault key copies and taking a new
// device id for a copied store. Blocking; the worker thread only.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "desktop/app/accessors.h"
#include "desktop/app/app_state.h"

namespace quillory::desktop {

// Runs `op` on the open store only while that store still carries the run's
// device id, compared inside the store slot's read side: a store replaced by
// a restore, or one that took a new id, gets nothing read or written from a
// run that began on another (its drives signed in for another device).
// Answers none (skipped) then, `no_store` when no store is open, else the
// operation's value or its mapped error.
template <class Op>
[[nodiscard]] Answer<std::optional<accessor_detail::OpValue<Op>>> app_read_for_device(AppState& app,
                                                                                     std::string_view run_device_id,
                                                                                     Op&& op) {
  using Value = accessor_detail::OpValue<Op>;
  auto read = app.store.read_blocking();
  const Store* store = read.store();
  if (store == nullptr) return std::unexpected(no_store_error());
  if (store->device_id() != run_device_id) return std::optional<Value>();
  auto done = op(*store);
  if (!done) return std::unexpected(command_error_from_core(done.error()));
  return std::optional<Value>(std::move(*done));
}

// Drops the Vault key copies of drives no synced stack uses (`drive_keys`
// holds "drive" or "onedrive" once per synced stack of the run that read
// them); announces vault when one went. Does nothing (false) while the sync
// interrupt is raised: the run that read the list ended or was cut short by
// a restore, a store retry, a disconnect or a changed sync setting, and the
// open store may not be the one it read.
[[nodiscard]] Answer<bool> state_vault_remote_tidy(AppState& app, std::span<const std::string> drive_keys);

// Takes a new device id under the write side of the store slot (the store's
// in-memory id changes) and answers it.
[[nodiscard]] Answer<std::string> state_copied_store_new_id(AppState& app);

}  // namespace quillory::desktop
