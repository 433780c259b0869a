// Test and benchmark support, for tests only: writes a Vault header whose
// master key opens with `passphrase` at the cheapest Argon2id costs the Vault
// accepts (8 KiB, 1 pass, 1 lane), so unlocks in tests and benchmarks are
// fast, and builds another PC's key record the same way. The header's write
// is blocking (it takes the store's connection for writing).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypto/secret_bytes.h"
#include "core/errors/errors.h"
#include "core/store/query.h"
#include "core/store/store.h"
#include "core/time/time.h"
#include "core/vault/vault_crypto.h"
#include "core/vault/vault_remote.h"

namespace quillory {

[[nodiscard]] inline Status vault_write_cheap_header(const Store& store, std::string_view passphrase,
                                                     const SecretBytes& master, const std::string& key_id) {
  std::vector<std::uint8_t> salt(16, 7);
  QUILLORY_TRY_ASSIGN(auto kek, vault_kdf_argon2id(passphrase, salt, 8, 1, 1));
  auto wrapped = vault_aead_seal(kek.span(), vault_bytes(kVaultWrapLabel), master.span());
  auto kcv = vault_aead_seal(master.span(), kVaultKeyCheckLabel, kVaultKeyCheckMarker);
  if (!wrapped || !kcv) return std::unexpected(CoreError(ErrorCode::crypto_failure));
  return store_write(store, [&](Connection& c) {
    return exec(c,
                "INSERT INTO vault_header (id, salt, m_cost_kib, t_cost, p_cost, wrapped_mk, kcv, created_at, "
                "changed_at, key_id, generation) VALUES (1, ?1, 8, 1, 1, ?2, ?3, ?4, ?4, ?5, 0)",
                {salt, vault_join_sealed(*wrapped), vault_join_sealed(*kcv), time_format_stamp(time_now_ms()), key_id});
  });
}

// Another PC's record of `master`, wrapped under `passphrase` at the cheapest
// costs, with no retired keys.
[[nodiscard]] inline VaultKeyRecord vault_cheap_key_record(std::string_view passphrase, const SecretBytes& master,
                                                           std::uint64_t generation) {
  VaultKeyRecord r;
  r.key_id = *vault_new_key_id();
  r.generation = generation;
  r.made_at = time_now_ms();
  r.salt.assign(16, 3);
  r.m_cost_kib = 8;
  r.t_cost = 1;
  r.p_cost = 1;
  auto kek = vault_kdf_argon2id(passphrase, r.salt, 8, 1, 1);
  r.wrapped_mk = vault_join_sealed(*vault_aead_seal(kek->span(), vault_bytes(kVaultWrapLabel), master.span()));
  r.kcv = vault_join_sealed(*vault_aead_seal(master.span(), kVaultKeyCheckLabel, kVaultKeyCheckMarker));
  return r;
}

}  // namespace quillory
