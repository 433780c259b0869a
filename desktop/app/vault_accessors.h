// The Vault's accessors of AppState that every Vault command shares: reading
// the installed session, the live-session check with its extension, the
// Vault's stored status, the status answer, locking a session that a command
// found run out, announcing what an unlock's label reconciliation changed, and
// the re-seal that follows an unlock.
//
//   auto session = state_vault_session_extended(app);   // or vault_not_set_up / vault_locked / no_store
//   auto text = app_read(app, [&](const Store& s) { return vault_reveal_text(s, **session, id); });
//   vault_lock_on_expiry(app, *session, text);          // a `vault_locked` answer locks with reason timer
//
// Threads: blocking-pool threads only (the store slot is taken); the Vault
// mutex is held only to copy or swap the session, never across store work.
#pragma once

#include <memory>

#include "core/vault/vault_label_reconcile.h"
#include "core/vault/vault_session.h"
#include "desktop/app/accessors.h"
#include "desktop/app/vault_slot.h"
#include "desktop/payloads/answers/vault_answers.h"

namespace quillory::desktop {

// A copy of the installed session (may be null) and its unlock minutes.
[[nodiscard]] TakenSession vault_slot_current(AppState& app);

// The session a Vault command may use, extended by its unlock minutes. No
// session: no_store, vault_not_set_up or vault_locked from the store; a
// session found run out is locked (reason timer, if still installed) and
// answers vault_locked.
[[nodiscard]] Answer<std::shared_ptr<const VaultSession>> state_vault_session_extended(AppState& app);

// locked when a Vault header exists, notSetUp otherwise.
[[nodiscard]] Answer<VaultStatus> state_vault_stored_status(AppState& app);

// unlocked {expiresAt} from memory while the session lasts (the store is not
// touched, the session not extended); a session found run out is locked with
// reason timer once; then the stored status.
[[nodiscard]] Answer<VaultStatus> state_vault_status(AppState& app);

// When `code` is vault_locked, locks `session` with reason timer if it is
// still the installed one.
void vault_lock_on_expiry(AppState& app, const std::shared_ptr<const VaultSession>& session, const CommandError& error);
template <class T>
void vault_lock_on_expiry(AppState& app, const std::shared_ptr<const VaultSession>& session, const Answer<T>& r) {
  if (!r) vault_lock_on_expiry(app, session, r.error());
}

// After an unlock whose label reconciliation changed rows: "data-changed"
// vault (and notes, with a sync wake-up, when change-log rows were written).
void vault_announce_labels(AppState& app, const VaultLabelsReconciled& labels);

// Starts the re-seal of entries still under a retired key on the blocking
// pool and returns at once. Nobody waits for it; a failure other than
// vault_locked is logged.
void vault_spawn_reseal(const std::shared_ptr<AppState>& app);
// The re-seal itself, on the calling thread.
void vault_reseal_after_unlock(AppState& app);

inline constexpr std::string_view kLogCommandsVault = "quillory_desktop_lib::commands::vault";

}  // namespace quillory::desktop
