/*
 * Decides whether a Vault request can use the session in memory or must be answered from the
 * store. The session calls copy the slot under the mutex, then check the session and work with the
 * store after releasing it. The slot may change meanwhile, so a run-out session is locked only by
 * comparing it with that copy, which leaves a newer session installed. Changed labels are
 * announced from here, and the re-seal after an unlock runs here as a pool job.
 */
#include "desktop/app/vault_accessors.h"

#include <asio/post.hpp>

#include "core/vault/vault_header.h"
#include "core/vault/vault_reseal.h"
#include "core/vault/vault_sealing.h"
#include "desktop/app/command_errors.h"
#include "desktop/app/vault_session_frame.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {

namespace {

CommandError vault_error(ErrorCode code) { return command_error_from_core(CoreError(code)); }

// Takes the session out when it is still `expected`, without raising the
// lock count, and locks it with reason timer.
void lock_run_out(AppState& app, const std::shared_ptr<const VaultSession>& expected) {
  vault_lock_if_current(app, expected, LockReason::timer);
}

}  // namespace

TakenSession vault_slot_current(AppState& app) {
  // The copied pointer keeps the session object alive after the guard ends, even if another thread
  // empties the slot. A lock there can still make the session forget its key.
  std::lock_guard guard(app.vault_mutex);
  return TakenSession{app.vault.session, app.vault.unlock_minutes};
}

Answer<VaultStatus> state_vault_stored_status(AppState& app) {
  return app_read(app, [](const Store& s) -> Result<VaultStatus> {
    // A failed read returns here, so only a successful read that finds no header counts as not set
    // up.
    QUILLORY_TRY_ASSIGN(auto header, vault_status_read(s));
    if (header) return VaultStatus{VaultLocked{}};
    return VaultStatus{VaultNotSetUp{}};
  });
}

Answer<std::shared_ptr<const VaultSession>> state_vault_session_extended(AppState& app) {
  auto current = vault_slot_current(app);
  if (!current.session) {
    // With no session the store picks the error; if the store itself cannot be read, that error is
    // returned instead.
    QUILLORY_TRY_ASSIGN(auto stored, state_vault_stored_status(app));
    return std::unexpected(vault_error(std::holds_alternative<VaultNotSetUp>(stored) ? ErrorCode::vault_not_set_up
                                                                                     : ErrorCode::vault_locked));
  }
  // Extending doubles as the expiry check: false means the session can no longer be used.
  if (!vault_session_extend(*current.session, current.unlock_minutes)) {
    lock_run_out(app, current.session);
    return std::unexpected(vault_error(ErrorCode::vault_locked));
  }
  return current.session;
}

Answer<VaultStatus> state_vault_status(AppState& app) {
  auto current = vault_slot_current(app);
  if (current.session) {
    // Expiry is only looked at here, so polling the status does not keep the Vault open.
    if (!vault_session_expired_at(*current.session, time_now_ms())) {
      return VaultStatus{VaultUnlocked{vault_session_expiry(*current.session)}};
    }
    lock_run_out(app, current.session);
  }
  return state_vault_stored_status(app);
}

void vault_lock_on_expiry(AppState& app, const std::shared_ptr<const VaultSession>& session,
                          const CommandError& error) {
  if (error.code == "vault_locked") lock_run_out(app, session);
}

void vault_announce_labels(AppState& app, const VaultLabelsReconciled& labels) {
  // Change-log rows decide first, as they also concern notes and sync. With neither flag set
  // nothing is sent.
  if (labels.change_log_written) {
    emit_data_changed(app, {Area::vault, Area::notes});
    app.sync_wake();
  } else if (labels.rows_changed) {
    emit_data_changed(app, {Area::vault});
  }
}

void vault_reseal_after_unlock(AppState& app) {
  auto current = vault_slot_current(app);
  if (!current.session) return;
  auto done = app_read(app, [&](const Store& s) { return vault_reseal_step(s, *current.session); });
  // A lock that arrives during the re-seal ends it in the normal way, so vault_locked is not worth
  // a warning.
  if (!done && done.error().code != "vault_locked") {
    log_warn(kLogCommandsVault, "The re-seal after an unlock stopped: " + done.error().code);
  }
}

void vault_spawn_reseal(const std::shared_ptr<AppState>& app) {
  if (!app) return;
  // The job holds its own shared pointer, so the state lives until the job has run, even if the
  // caller lets go of it.
  asio::post(app->runtime.pool(), [app] {
    // No caller is left to handle an exception from a posted job, so it ends here as a log line.
    try {
      vault_reseal_after_unlock(*app);
    } catch (...) {
      log_error(kLogCommandsVault, "the re-seal after an unlock panicked");
    }
  });
}

Answer<Note> state_note_create_vaulted(AppState& app, const std::string& stack_id, const NewNote& note) {
  return vault_session_write(app, {Area::vault, Area::notes}, [&](const Store& s, const VaultSession& session) {
    return vault_create_sealed_note(s, session, stack_id, note);
  });
}

}  // namespace quillory::desktop
