// The session frame of the Vault's note commands: the live session first
// (checked and extended, or the answer), then one store access with it, and a
// vault_locked answer locks that session (reason timer) if still installed.
// Reads get the after-check: a session that ran out while they worked turns
// the result into vault_locked (the caller's discard wipes revealed text).
// Blocking pool only.
//
// state_note_create_vaulted creates a note straight into the Vault (the
// capture box's and the Pop window's sealed pop) in one write with areas
// vault and notes.
#pragma once

#include <memory>
#include <type_traits>

#include "core/notes/note_inputs.h"
#include "core/store/records/note_record.h"
#include "core/vault/vault_session.h"
#include "desktop/app/vault_accessors.h"

namespace quillory::desktop {

// The value type of `op(const Store&, const VaultSession&)`'s Result.
template <class Op>
using SessionOpValue = typename std::invoke_result_t<Op&, const Store&, const VaultSession&>::value_type;

// `op(const Store&, const VaultSession&)` as a write with `areas`.
template <class Op>
Answer<SessionOpValue<Op>> vault_session_write(AppState& app, const AreaList& areas, Op op) {
  QUILLORY_TRY_ASSIGN(auto session, state_vault_session_extended(app));
  auto r = app_write(app, areas, [&](const Store& s) { return op(s, *session); });
  vault_lock_on_expiry(app, session, r);
  return r;
}

// `op(const Store&, const VaultSession&)` as a read, with the after-check;
// `discard(value&)` wipes a result that is not answered.
template <class Op, class Discard>
Answer<SessionOpValue<Op>> vault_session_read(AppState& app, Op op, Discard discard) {
  QUILLORY_TRY_ASSIGN(auto session, state_vault_session_extended(app));
  auto r = app_read(app, [&](const Store& s) { return op(s, *session); });
  vault_lock_on_expiry(app, session, r);
  if (r && !vault_is_unlocked(*session)) {
    discard(*r);
    vault_lock_if_current(app, session, LockReason::timer);
    return std::unexpected(command_error_from_core(CoreError(ErrorCode::vault_locked)));
  }
  return r;
}

[[nodiscard]] Answer<Note> state_note_create_vaulted(AppState& app, const std::string& stack_id, const NewNote& note);

}  // namespace quillory::desktop
