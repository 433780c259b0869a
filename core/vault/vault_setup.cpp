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

constexpr std::size_t kMinPassphraseChars = 8;
constexpr std::size_t kSaltSize = 16;
// What this program writes; headers from elsewhere are read with their own.
constexpr std::uint32_t kMCostKib = 65536;
constexpr std::uint32_t kTCost = 3;
constexpr std::uint32_t kPCost = 1;
CoreError corrupt() { return CoreError(ErrorCode::vault_corrupt); }

bool parameters_usable(const VaultHeader& h) { return vault_kdf_costs_usable(h.m_cost_kib, h.t_cost, h.p_cost); }

// Splits nonce || ciphertext; the caller has checked the length.
std::pair<std::span<const std::uint8_t>, std::span<const std::uint8_t>> split_sealed(
    std::span<const std::uint8_t> joined) {
  return {joined.first(kVaultNonceSize), joined.subspan(kVaultNonceSize)};
}

Status insert_header(Connection& conn, const VaultHeader& h, Timestamp now) {
  // Checked again inside the write: another setup may have finished while
  // this one was deriving.
  auto exists = vault_header_exists(conn);
  if (!exists) return fail(std::move(exists.error()));
  if (*exists) return fail(CoreError(ErrorCode::vault_already_set_up));
  auto inserted = execute(conn,
                          "INSERT INTO vault_header (id, version, kdf, salt, m_cost_kib, t_cost, p_cost, "
                          "wrapped_mk, kcv, created_at, changed_at, key_id) "
                          "VALUES (1, 1, 'argon2id', ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7, ?8)",
                          {h.salt, kMCostKib, kTCost, kPCost, h.wrapped_mk, h.kcv, now, *h.key_id});
  if (!inserted) return fail(core_error_from_sqlite(std::move(inserted.error())));
  return {};
}

}  // namespace

Result<std::shared_ptr<VaultSession>> core_vault_create(const Store& store, std::string_view passphrase,
                                                        std::uint32_t minutes) {
  if (text_scalar_count(passphrase) < kMinPassphraseChars) {
    return fail(CoreError::invalid_input("a vault passphrase needs at least 8 characters"));
  }
  auto set_up = vault_status_read(store);
  if (!set_up) return fail(std::move(set_up.error()));
  if (*set_up) return fail(CoreError(ErrorCode::vault_already_set_up));

  const Timestamp now = time_now_ms();
  SecretBytes master_key(kVaultKeySize);
  QUILLORY_TRY(vault_random_bytes(master_key.span()));
  auto header = vault_wrap_new_master_key(passphrase, master_key);  // the slow part, outside the connection lock
  if (!header) return fail(std::move(header.error()));

  auto written = store_write(store, [&](Connection& conn) { return insert_header(conn, *header, now); });
  if (!written) return fail(std::move(written.error()));
  return vault_session_new(std::move(master_key), std::move(*header->key_id), now, minutes);
}

Result<VaultHeader> vault_wrap_new_master_key(std::string_view passphrase, const SecretBytes& master_key) {
  VaultHeader h;
  h.salt.assign(kSaltSize, 0);
  QUILLORY_TRY(vault_random_bytes(h.salt));
  h.m_cost_kib = kMCostKib;
  h.t_cost = kTCost;
  h.p_cost = kPCost;
  {
    auto kek = vault_kdf_argon2id(passphrase, h.salt, kMCostKib, kTCost, kPCost);
    if (!kek) return fail(std::move(kek.error()));
    auto wrapped = vault_aead_seal(kek->span(), vault_bytes(kVaultWrapLabel), master_key.span());
    if (!wrapped) return fail(std::move(wrapped.error()));
    h.wrapped_mk = vault_join_sealed(*wrapped);
  }
  auto kcv = vault_aead_seal(master_key.span(), kVaultKeyCheckLabel, kVaultKeyCheckMarker);
  if (!kcv) return fail(std::move(kcv.error()));
  h.kcv = vault_join_sealed(*kcv);
  auto key_id = vault_new_key_id();
  if (!key_id) return fail(std::move(key_id.error()));
  h.key_id = std::move(*key_id);
  return h;
}

Result<SecretBytes> vault_unwrap_master_key(const VaultHeader& header, std::string_view passphrase) {
  if (!parameters_usable(header)) return fail(corrupt());
  auto kek = vault_kdf_argon2id(passphrase, header.salt, header.m_cost_kib, header.t_cost, header.p_cost);
  if (!kek) return fail(std::move(kek.error()));

  if (header.wrapped_mk.size() < kVaultNonceSize) return fail(corrupt());
  const auto [nonce, ciphertext] = split_sealed(header.wrapped_mk);
  auto master_key = vault_aead_open(kek->span(), kVaultWrapLabel, nonce, ciphertext);
  kek->clear();  // no longer needed, whatever follows
  if (!master_key) return fail(CoreError(ErrorCode::wrong_passphrase));
  if (master_key->size() != kVaultKeySize) return fail(corrupt());

  if (header.kcv.size() < kVaultNonceSize) return fail(corrupt());
  const auto [kcv_nonce, kcv_ciphertext] = split_sealed(header.kcv);
  // The tag check is the test; the marker itself is not compared.
  if (!vault_aead_open(master_key->span(), kVaultKeyCheckLabel, kcv_nonce, kcv_ciphertext)) return fail(corrupt());
  return master_key;
}

}  // namespace quillory
