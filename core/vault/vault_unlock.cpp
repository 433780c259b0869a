/*
 * Turns a passphrase or a Windows Hello key into an unlocked session. Both paths first obtain the
 * master key together with the key id from the header, then hand the two to `started`, which
 * builds the session and reconciles the labels. A failure before that point returns an error and
 * no session exists.
 */
#include "core/vault/vault_unlock.h"

#include <utility>

#include "core/time/time.h"
#include "core/vault/vault_crypto.h"
#include "core/vault/vault_header.h"
#include "core/vault/vault_hello.h"
#include "core/vault/vault_keys.h"
#include "core/vault/vault_setup.h"

namespace quillory {

namespace {

VaultUnlockOutcome started(const Store& store, SecretBytes master_key, std::string key_id, std::uint32_t minutes) {
  VaultUnlockOutcome out{vault_session_new(std::move(master_key), std::move(key_id), time_now_ms(), minutes), {}};
  // The session comes first because the reconciliation works through it. On an error `labels`
  // keeps its empty default.
  if (auto labels = vault_labels_reconcile(store, *out.session)) out.labels = *labels;
  return out;
}

}  // namespace

Result<VaultUnlockOutcome> vault_unlock_with_passphrase(const Store& store, std::string_view passphrase,
                                                   std::uint32_t minutes) {
  QUILLORY_TRY_ASSIGN(auto header, store_read(store, [](Connection& conn) { return vault_header_read(conn); }));
  if (!header) return fail(CoreError(ErrorCode::vault_not_set_up));
  // Checked before the passphrase is used, so a header without a key id costs no Argon2id run.
  if (!header->key_id) return fail(CoreError(ErrorCode::vault_corrupt));
  QUILLORY_TRY_ASSIGN(auto master_key, vault_unwrap_master_key(*header, passphrase));
  return started(store, std::move(master_key), *header->key_id, minutes);
}

Result<VaultUnlockOutcome> vault_unlock_with_hello(const Store& store, const Enrollment& record,
                                              std::span<const std::uint8_t> hello_key, std::uint32_t minutes) {
  struct Opened {
    SecretBytes key;
    std::string key_id;
  };
  // The record comparison, the key check and the key id all use the same connection within one
  // read.
  auto opened = store_read(store, [&](Connection& conn) -> Result<Opened> {
    QUILLORY_TRY_ASSIGN(auto stored, hello_record_read(conn));
    // The enrollment changed since the caller signed its challenge.
    if (!stored || *stored != record) return fail(CoreError(ErrorCode::vault_locked));
    const std::span<const std::uint8_t> wrapped(stored->wrapped);
    // `first` and `subspan` below require at least a nonce's worth of bytes; a shorter span would
    // be undefined behaviour.
    if (wrapped.size() < kVaultNonceSize) return fail(CoreError(ErrorCode::vault_corrupt));
    auto key = vault_aead_open(hello_key, vault_bytes(kVaultHelloLabel), wrapped.first(kVaultNonceSize),
                               wrapped.subspan(kVaultNonceSize));
    if (!key || key->size() != kVaultKeySize) return fail(CoreError(ErrorCode::vault_corrupt));
    QUILLORY_TRY(vault_check_key(conn, key->span()));
    QUILLORY_TRY_ASSIGN(auto key_id, vault_header_key_id(conn));
    if (!key_id) return fail(CoreError(ErrorCode::vault_corrupt));
    return Opened{std::move(*key), std::move(*key_id)};
  });
  if (!opened) return fail(std::move(opened.error()));
  // Runs after the read has returned, since the reconciliation goes back to the store.
  return started(store, std::move(opened->key), std::move(opened->key_id), minutes);
}

}  // namespace quillory
