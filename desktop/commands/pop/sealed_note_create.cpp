/*
 * Gets a usable session first and starts the write only with one in hand, so a locked or absent
 * Vault is answered before anything is sealed. The session can still run out between the two
 * steps, so both handle that case and name the session they used when locking.
 */
#include "desktop/commands/pop/sealed_note_create.h"

#include "core/store/store.h"
#include "core/vault/vault_header.h"
#include "core/vault/vault_sealing.h"
#include "desktop/app/vault_slot.h"

namespace quillory::desktop {

namespace {

Answer<std::shared_ptr<const VaultSession>> vault_session_require(AppState& app) {
  std::shared_ptr<const VaultSession> session;
  std::uint32_t minutes = 0;
  {
    // Session and minutes are copied together under the mutex, which is released before the
    // session is extended or the store is read. The shared pointer keeps the session alive if the
    // slot changes meanwhile.
    std::lock_guard guard(app.vault_mutex);
    session = app.vault.session;
    minutes = app.vault.unlock_minutes;
  }
  if (session) {
    if (vault_session_extend(*session, minutes)) return session;
    vault_lock_if_current(app, session, LockReason::timer);
    return std::unexpected(command_error_from_core(CoreError(ErrorCode::vault_locked)));
  }
  auto exists = app_read(app, [](const Store& s) { return vault_status_read(s); });
  if (!exists) return std::unexpected(exists.error());
  return std::unexpected(command_error_from_core(CoreError(*exists ? ErrorCode::vault_locked
                                                                   : ErrorCode::vault_not_set_up)));
}

}  // namespace

Answer<Note> state_note_create_vaulted(AppState& app, const std::string& stack_id, const NewNote& note) {
  auto session = vault_session_require(app);
  if (!session) return std::unexpected(session.error());
  auto made = app_write(app, {Area::vault, Area::notes},
                        [&](const Store& s) { return vault_create_sealed_note(s, **session, stack_id, note); });
  if (!made && made.error().code == "vault_locked") vault_lock_if_current(app, *session, LockReason::timer);
  return made;
}

}  // namespace quillory::desktop
