// Unlocking the Vault: with the passphrase, or with the key Windows Hello
// derives for the stored enrollment. Each answers a new session, not
// installed (installing it, announcing the unlock and starting the re-seal
// are the caller's steps), after bringing the sealed labels up to date; a
// failure of that reconciliation never fails the unlock, and what it changed
// comes back for the caller to announce.
//
// Run on the blocking pool: the passphrase unlock derives with Argon2id
// outside the connection lock.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/store.h"
#include "core/vault/vault_json.h"
#include "core/vault/vault_label_reconcile.h"
#include "core/vault/vault_session.h"

namespace quillory {

struct VaultUnlockOutcome {
  std::shared_ptr<VaultSession> session;
  VaultLabelsReconciled labels;
};

// `vault_not_set_up`; `vault_corrupt` (NULL key id, costs out of range,
// damaged wrapped values); `wrong_passphrase`; `crypto_failure`; `busy`/`db`.
[[nodiscard]] Result<VaultUnlockOutcome> vault_unlock_with_passphrase(const Store& store, std::string_view passphrase,
                                                                 std::uint32_t minutes);

// `vault_locked` when no record is stored or it differs from `record` (the
// enrollment the caller signed with); `vault_corrupt` when the Hello key does
// not open it, for a damaged record and for a header without key id.
[[nodiscard]] Result<VaultUnlockOutcome> vault_unlock_with_hello(const Store& store, const Enrollment& record,
                                                            std::span<const std::uint8_t> hello_key,
                                                            std::uint32_t minutes);

}  // namespace quillory
