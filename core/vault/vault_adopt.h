// Adopting the drive's Vault key: the key another PC published, waiting in
// vault_remote, becomes this PC's current key. Without a Vault here the drive
// record is installed as it is; over this PC's own Vault the local key and
// its retired keys become retired keys under the drive's key, so every note
// sealed here stays readable until the re-seal moves it.
//
// Blocking-pool work: the inputs are read under the connection lock, the
// passphrases derived outside it, and the write re-checks that neither the
// drive copy nor the local keys changed meanwhile (`busy`).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "core/errors/errors.h"
#include "core/store/store.h"
#include "core/vault/vault_label_reconcile.h"
#include "core/vault/vault_session.h"

namespace quillory {

struct VaultAdopted {
  std::shared_ptr<VaultSession> session;  // not installed
  bool scrub_failed = false;              // the store maintenance after the change failed
  VaultLabelsReconciled labels;
};

// `not_found` unless `key_id` waits for a decision; `wrong_passphrase` for the
// drive key; `old_passphrase_needed` when this PC's Vault does not open with
// `old_passphrase` (or, without one, with `passphrase`); `vault_corrupt` for
// bad costs or blobs, a local header without key id, a local retired key that
// does not open, or a stored retired list that is not a list of pairs;
// `busy` when anything changed before the write.
[[nodiscard]] Result<VaultAdopted> vault_adopt_key(const Store& store, std::string_view passphrase,
                                                   std::optional<std::string_view> old_passphrase,
                                                   std::string_view key_id, std::uint32_t minutes);

}  // namespace quillory
