// Locking and unlocking the Vault slot of AppState.
//
// Locking (every caller): take the slot under vault_mutex, add one to the lock
// count unless the reason is timer, take the session out, release the mutex,
// then vault_lock_with_reason with what was taken: the key is wiped,
// "vault-locked" {reason} goes out and the tray follows; for every reason but
// storeReplaced and error the store is scrubbed afterwards (index optimise,
// checkpoint, memory release) under the store slot's read side.
//
// Unlocking: read the lock count, run the slow unlock without the mutex, then
// emit_vault_unlocked with the count read first; when a lock came in between
// the new key is wiped and `vault_locked` answered.
//
// Threads: any thread that may block (the scrub takes the store slot). The
// vault mutex is never held while an event is sent, a key is wiped or the
// store slot is taken. A C++ mutex cannot be left poisoned: nothing that can
// throw runs while it is held.
#pragma once

#include <expected>
#include <memory>
#include <optional>

#include "core/vault/vault_session.h"
#include "desktop/app/app_state.h"
#include "desktop/payloads/answers/event_payloads.h"

namespace quillory::desktop {

// Takes the session out for a lock (the count raised unless `reason` is timer)
// and locks with it.
void vault_lock(AppState& app, LockReason reason);
void vault_lock_with_reason(AppState& app, std::optional<TakenSession> taken, LockReason reason);
// Locks only when `expected` is still the installed session (same object).
void vault_lock_if_current(AppState& app, const std::shared_ptr<const VaultSession>& expected, LockReason reason);
[[nodiscard]] std::uint64_t vault_lock_count(AppState& app);
[[nodiscard]] std::expected<std::shared_ptr<const VaultSession>, CommandError> emit_vault_unlocked(
    AppState& app, std::shared_ptr<const VaultSession> session, std::uint32_t unlock_minutes,
    std::uint64_t expected_lock_count);

}  // namespace quillory::desktop
