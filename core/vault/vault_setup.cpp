// Vault setup and the passphrase unwrap of the master key.
#include "core/vault/vault_setup.h"

#include <array>
#include <utility>
#include <vector>

#include "core/store/query.h"
#include "core/store/store.h"
#include "core/text/unicode.h"
#include "core/time/time.h"
#include "core/vault/vault_crypto.h"
#include "core/vault/vault_keys.h"

namespace quillory {

namespace {

// Counted in Unicode characters, not bytes: seven two-byte letters are 14 bytes and still too
// short.
constexpr std::size_t kMinPassphraseChars = 8;
constexpr std::size_t kSaltSize = 16;
// What this program writes; headers from elsewhere are read with their own.
constexpr std::uint32_t kMCostKib = 65536;
constexpr std::uint32_t kTCost = 3;
constexpr std::uint32_t kPCost = 1;
CoreError corrupt_error() { return CoreError(ErrorCode::vault_corrupt); }

// Bounds the costs found in a stored header, which may be damaged, before they decide how much
// memory and time a derivation takes.
bool parameters_usable(const VaultHeader& h) { return vault_kdf_costs_usable(h.m_cost_kib, h.t_cost, h.p_cost); }

// Splits nonce || ciphertext; the caller has checked the length.
std::pair<std::span<const std::uint8_t>, std::span<const std::uint8_t>> split_sealed(
    std::span<const std::uint8_t> joined) {
  // Both spans point into `joined`, which must outlive them. On a value shorter than the nonce,
  // first() would be undefined behaviour.
  return {joined.first(kVaultNonceSize), joined.subspan(kVaultNonceSize)};
}

Status insert_header(Connection& conn, const VaultHeader& h, Timestamp now) {
  // Checked again inside the write: another setup may have finished while
  // this one was deriving.
  QUILLORY_TRY_ASSIGN(auto exists, vault_header_exists(conn));
  if (exists) return fail(CoreError(ErrorCode::vault_already_set_up));
  // The costs come from the constants and not from `h`, so `h` must have been wrapped at exactly
  // these costs or its key could not be unwrapped again. key_id must be set. ?7 is used twice, so
  // both timestamps start equal.
  QUILLORY_TRY(execute(conn,
                       "INSERT INTO vault_header (id, version, kdf, salt, m_cost_kib, t_cost, p_cost, "
                       "wrapped_mk, kcv, created_at, changed_at, key_id) "
                       "VALUES (1, 1, 'argon2id', ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7, ?8)",
                       {h.salt, kMCostKib, kTCost, kPCost, h.wrapped_mk, h.kcv, now, *h.key_id}));
  return {};
}

}  // namespace

Result<std::shared_ptr<VaultSession>> core_vault_create(const Store& store, std::string_view passphrase,
                                                        std::uint32_t minutes) {
  // The cheap refusals come first, so neither a short passphrase nor an existing vault costs a
  // derivation.
  if (text_scalar_count(passphrase) < kMinPassphraseChars) {
    return fail(CoreError::invalid_input("a vault passphrase needs at least 8 characters"));
  }
  QUILLORY_TRY_ASSIGN(auto set_up, vault_status_read(store));
  if (set_up) return fail(CoreError(ErrorCode::vault_already_set_up));

  // Taken once, before the derivation, and used for both the row and the session, so created_at
  // equals the unlock time and the minutes already run while the key is derived.
  const Timestamp now = time_now_ms();
  SecretBytes master_key(kVaultKeySize);
  QUILLORY_TRY(vault_random_bytes(master_key.span()));
  // The slow part, outside the connection lock.
  QUILLORY_TRY_ASSIGN(auto header, vault_wrap_new_master_key(passphrase, master_key));

  QUILLORY_TRY(store_write(store, [&](Connection& conn) { return insert_header(conn, header, now); }));
  // Reached after the row is written, so no session exists for a key that was not stored. The key
  // id is moved out here because the insert still had to read it.
  return vault_session_new(std::move(master_key), std::move(*header.key_id), now, minutes);
}

Result<VaultHeader> vault_wrap_new_master_key(std::string_view passphrase, const SecretBytes& master_key) {
  VaultHeader h;
  h.salt.assign(kSaltSize, 0);
  QUILLORY_TRY(vault_random_bytes(h.salt));
  h.m_cost_kib = kMCostKib;
  h.t_cost = kTCost;
  h.p_cost = kPCost;
  {
    // The inner scope ends the life of the key-encryption key as soon as the master key is
    // wrapped.
    QUILLORY_TRY_ASSIGN(auto kek, vault_kdf_argon2id(passphrase, h.salt, kMCostKib, kTCost, kPCost));
    QUILLORY_TRY_ASSIGN(auto wrapped, vault_aead_seal(kek.span(), vault_bytes(kVaultWrapLabel), master_key.span()));
    h.wrapped_mk = vault_join_sealed(wrapped);
  }
  // Sealed under the master key itself, so an unwrap can later confirm that the key it recovered
  // is the one this header was made for.
  QUILLORY_TRY_ASSIGN(auto kcv, vault_aead_seal(master_key.span(), kVaultKeyCheckLabel, kVaultKeyCheckMarker));
  h.kcv = vault_join_sealed(kcv);
  QUILLORY_TRY_ASSIGN(h.key_id, vault_new_key_id());
  return h;
}

// The order of the checks decides the error: costs first, then the derivation, the wrapped key,
// its length and last the key check value. Failures after the wrapped key has opened mean
// corruption, since the passphrase has by then proved right.
Result<SecretBytes> vault_unwrap_master_key(const VaultHeader& header, std::string_view passphrase) {
  if (!parameters_usable(header)) return fail(corrupt_error());
  QUILLORY_TRY_ASSIGN(auto kek,
                      vault_kdf_argon2id(passphrase, header.salt, header.m_cost_kib, header.t_cost, header.p_cost));

  if (header.wrapped_mk.size() < kVaultNonceSize) return fail(corrupt_error());
  const auto [nonce, ciphertext] = split_sealed(header.wrapped_mk);
  auto master_key = vault_aead_open(kek.span(), kVaultWrapLabel, nonce, ciphertext);
  kek.clear();  // no longer needed, whatever follows
  // A failed tag cannot tell a wrong key from damaged bytes, so both get this answer.
  if (!master_key) return fail(CoreError(ErrorCode::wrong_passphrase));
  if (master_key->size() != kVaultKeySize) return fail(corrupt_error());

  if (header.kcv.size() < kVaultNonceSize) return fail(corrupt_error());
  const auto [kcv_nonce, kcv_ciphertext] = split_sealed(header.kcv);
  // The tag check is the test; the marker itself is not compared.
  if (!vault_aead_open(master_key->span(), kVaultKeyCheckLabel, kcv_nonce, kcv_ciphertext)) return fail(corrupt_error());
  return master_key;
}

}  // namespace quillory
