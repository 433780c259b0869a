// Moving sealed entries from retired keys to the current one, after an
// unlock. The run reads a page of entries under retired keys (at most 64, and
// at most 16 MiB of ciphertext unless one entry alone is larger), opens and
// re-seals them with no lock held, re-keys their "k1:" import chunk hashes,
// and writes the page in one transaction whose every update is a
// compare-and-set: an entry changed meanwhile (re-sealed, unsealed, replaced
// by sync, or relabelled) keeps the newer state and waits for the next run.
//
// One blocking-pool thread; nobody waits for it. Opened bodies and labels are
// wiped after use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/crypto/secret_bytes.h"
#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/store.h"
#include "core/vault/vault_crypto.h"
#include "core/vault/vault_session.h"

namespace quillory {

inline constexpr std::size_t kResealPageEntries = 64;
inline constexpr std::uint64_t kResealPageBytes = 16 * 1024 * 1024;

struct ResealCandidate {
  std::string note_id;
  std::string key_id;
  std::vector<std::uint8_t> nonce, ciphertext;
  std::string label;
  std::optional<std::vector<std::uint8_t>> label_nonce, label_ct;
  VaultKeyRef key;
  std::vector<std::pair<std::int64_t, std::string>> keyed_chunks;  // (chunk id, "k1:" hash)
};

struct ResealChunkChange {
  std::int64_t id = 0;
  std::string old_hash, new_hash;
};

struct ResealPlan {
  std::string note_id;
  std::string old_key_id;
  std::vector<std::uint8_t> old_nonce;
  std::optional<std::vector<std::uint8_t>> old_label_nonce, old_label_ct;
  SealedValue body, label;
  std::optional<std::string> label_change;
  std::vector<ResealChunkChange> chunks;
};

// One page after `cursor` (note id order); `vault_locked` without the current key.
[[nodiscard]] Result<std::vector<ResealCandidate>> vault_rekey_candidates(Connection& conn,
                                                                          const VaultSession& session,
                                                                          std::string_view cursor);

// The plan of one candidate, built with no lock held: none when its body does
// not open (it stays under its key); `vault_locked` ends the run.
[[nodiscard]] Result<std::optional<ResealPlan>> vault_reseal_plan(const VaultSession& session,
                                                                  const ResealCandidate& candidate);

// Writes a page's plans inside the caller's transaction; answers how many
// entries were rewritten. `vault_locked` when the key changed since the unlock.
[[nodiscard]] Result<std::uint32_t> vault_reseal_apply(Connection& conn, const VaultSession& session,
                                                       std::string_view device_id,
                                                       const std::vector<ResealPlan>& plans);

// The whole run; answers the entries re-sealed. `vault_locked` when the
// session locks or the key changes; pages already written stay.
[[nodiscard]] Result<std::uint64_t> vault_reseal_step(const Store& store, const VaultSession& session);

}  // namespace quillory
