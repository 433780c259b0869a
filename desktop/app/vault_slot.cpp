/*
 * Installs and removes the single Vault session of AppState. Both lock paths move the session out
 * under the mutex and leave the slow work to vault_lock_with_reason, so only the thread that took
 * a session wipes its key and sends the event. The lock count links locking with unlocking: it
 * reveals a lock that came while an unlock was still running.
 */
#include "desktop/app/vault_slot.h"

#include "desktop/app/command_errors.h"
#include "desktop/app/events.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {

void vault_lock(AppState& app, LockReason reason) {
  std::optional<TakenSession> taken;
  {
    std::lock_guard guard(app.vault_mutex);
    // Counts even when no session is installed, so it also stops an unlock in progress: if that
    // read 4, this makes it 5 and emit_vault_unlocked refuses. A timer lock does not count, so an
    // old session running out cannot cancel a new unlock.
    if (reason != LockReason::timer) ++app.vault.lock_count;
    if (app.vault.session) {
      taken = TakenSession{std::move(app.vault.session), app.vault.unlock_minutes};
      app.vault.session.reset();
    }
  }
  // Called even when nothing was taken, because the scrub does not depend on a session having been
  // open.
  vault_lock_with_reason(app, std::move(taken), reason);
}

void vault_lock_with_reason(AppState& app, std::optional<TakenSession> taken, LockReason reason) {
  if (taken && taken->session) {
    vault_session_forget_key(*taken->session);
    app_state_emit_json(app, "vault-locked", vault_locked_to_json_value({reason}).dump());
    taken.reset();
  }
  if (reason == LockReason::store_replaced || reason == LockReason::error) return;
  auto read = app.store.read_blocking();
  const Store* store = read.store();
  if (store == nullptr) return;
  // Work on secret text scrubs right after itself; the lock finishes what a
  // failed or interrupted scrub left pending and tidies the indexes and log.
  if (auto scrubbed = store_optimize_and_checkpoint(*store, PageRewrite::when_pending); !scrubbed) {
    log_warn(kLogState, "the scrub after a Vault lock did not finish: " +
                            command_error_log_text(command_error_from_core(scrubbed.error())));
  }
}

void vault_lock_if_current(AppState& app, const std::shared_ptr<const VaultSession>& expected, LockReason reason) {
  std::optional<TakenSession> taken;
  {
    std::lock_guard guard(app.vault_mutex);
    // `expected` may be null, so the first test keeps an empty slot from matching it.
    if (app.vault.session && app.vault.session == expected) {
      taken = TakenSession{std::move(app.vault.session), app.vault.unlock_minutes};
      app.vault.session.reset();
    }
  }
  // Without a match nothing happens at all, not even the scrub.
  if (taken) vault_lock_with_reason(app, std::move(taken), reason);
}

std::uint64_t vault_lock_count(AppState& app) {
  std::lock_guard guard(app.vault_mutex);
  return app.vault.lock_count;
}

std::expected<std::shared_ptr<const VaultSession>, CommandError> emit_vault_unlocked(
    AppState& app, std::shared_ptr<const VaultSession> session, std::uint32_t unlock_minutes,
    std::uint64_t expected_lock_count) {
  std::shared_ptr<const VaultSession> replaced;
  {
    std::unique_lock guard(app.vault_mutex);
    if (app.vault.lock_count != expected_lock_count) {
      guard.unlock();
      vault_session_forget_key(*session);
      return std::unexpected(command_error_from_core(CoreError(ErrorCode::vault_locked)));
    }
    // An unlock may find a session already installed. The old one is kept aside so its key can be
    // wiped once the mutex is free; no vault-locked event is sent for it.
    replaced = std::exchange(app.vault.session, session);
    app.vault.unlock_minutes = unlock_minutes;
  }
  if (replaced) vault_session_forget_key(*replaced);
  app_state_emit(app, "vault-unlocked");
  return session;
}

}  // namespace quillory::desktop
