// Bringing the sealed labels up to date after an unlock. The sealed label is
// the authoritative one: a plain label changed behind the Vault's back gets
// the sealed text back, and an entry from before sealed labels gets its plain
// label sealed (when it is under the current key). Every planned update is
// conditional, so a relabel, re-seal or sync write that lands meanwhile wins.
//
// Runs on the blocking pool: the rows are read under the connection lock,
// opened and sealed with no lock held, and written in one transaction.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/store.h"
#include "core/vault/vault_crypto.h"
#include "core/vault/vault_session.h"

namespace quillory {

// What a reconciliation changed, so the caller can announce it.
struct VaultLabelsReconciled {
  bool rows_changed = false;        // some vault_entries row was updated
  bool change_log_written = false;  // some note was queued for sync
};

struct VaultLabelRow {
  std::string note_id;
  std::string label;
  std::optional<std::vector<std::uint8_t>> label_nonce, label_ct;
  VaultKeyRef key;
};

// The entries under the session's key or a retired one, each with its key
// ref; `vault_locked` unless the session holds the header's current key.
[[nodiscard]] Result<std::vector<VaultLabelRow>> vault_labels_read(Connection& conn, const VaultSession& session);

struct VaultLabelUpgrade {
  std::string note_id, label;
  SealedValue sealed;
};
struct VaultLabelRestore {
  std::string note_id, label;
  std::vector<std::uint8_t> label_ct;  // the ciphertext the label was opened from
};

// One write transaction applying both lists under their conditions; a sealed
// label reaching a syncing note is queued for the drives.
[[nodiscard]] Result<VaultLabelsReconciled> vault_labels_store(const Store& store, std::string_view current_key_id,
                                                               const std::vector<VaultLabelUpgrade>& upgrades,
                                                               const std::vector<VaultLabelRestore>& restores);

// The whole pass: `vault_locked` when the session is or becomes locked; a
// label that does not open or is no valid label is skipped.
[[nodiscard]] Result<VaultLabelsReconciled> vault_labels_reconcile(const Store& store, const VaultSession& session);

}  // namespace quillory
