// Reading sealed notes while the Vault is unlocked (as plain text, as the
// secret in it, or as html for an export) and unsealing one
// back into a plain note with its pictures, kind and import chunk hashes.
//
// Entries sealed under a retired key open through it. Opened bodies are
// SecretBytes or are wiped by these functions; a text handed back is the
// caller's to wipe. The reads take the connection lock only for the row and
// the key ring and decrypt after releasing it; the unseal is one write
// transaction. Blocking-pool work.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypto/secret_bytes.h"
#include "core/errors/errors.h"
#include "core/store/connection.h"
#include "core/store/records/note_record.h"
#include "core/store/store.h"
#include "core/vault/vault_session.h"

namespace quillory {

struct VaultSealedBody {
  std::vector<std::uint8_t> nonce, ciphertext;
  VaultKeyRef key;
};

// `vault_locked` without the current key; `not_vaulted` without an entry.
[[nodiscard]] Result<VaultSealedBody> vault_read_sealed_body(Connection& conn, const VaultSession& session,
                                                             std::string_view note_id);

// The opened bytes, kept only when they are UTF-8 (else wiped: `crypto_failure`).
[[nodiscard]] Result<SecretBytes> vault_decode_opened(SecretBytes bytes);

// The body's html, opened (pictures still inlined as data URLs).
[[nodiscard]] Result<SecretBytes> vault_open_html(const Store& store, const VaultSession& session,
                                                  std::string_view note_id);
// The body's plain text; the caller wipes it.
[[nodiscard]] Result<std::string> vault_reveal_text(const Store& store, const VaultSession& session,
                                                    std::string_view note_id);
// The first secret-like span of that text, else the value its suggested label
// hides (a PIN after "Bank PIN:"), or `no_secret_found`; the caller wipes it.
[[nodiscard]] Result<std::string> vault_secret_of(const Store& store, const VaultSession& session,
                                                  std::string_view note_id);

struct UnsealedNote {
  Note note;
  std::uint32_t pictures_dropped = 0;
};

// Inside the caller's write transaction: the entry goes, the body is written
// back with its pictures stored again (a data picture the store refuses is
// removed and counted), kind and hints follow the body, "k1:" chunk hashes
// become the body's hash, and the change is logged. Picture files written are
// appended to `written` for the caller to remove should the transaction fail.
[[nodiscard]] Result<UnsealedNote> vault_take_out(Connection& conn, const VaultSession& session,
                                                  std::string_view device_id, const std::filesystem::path& data_dir,
                                                  std::string_view note_id,
                                                  std::vector<std::filesystem::path>& written);

// vault_take_out in one write transaction of its own.
[[nodiscard]] Result<UnsealedNote> vault_unseal_note(const Store& store, const VaultSession& session,
                                                     std::string_view note_id);

}  // namespace quillory
