// The Vault's cryptographic building blocks: system random bytes, key ids,
// AES-256-GCM seals and Argon2id key derivation, plus the five fixed texts
// mixed into the seals as associated data.
//
// A sealed value is a fresh random 12-byte nonce and the ciphertext, which is
// the encrypted bytes followed by the 16-byte tag. Where one column holds a
// whole sealed value it holds nonce || ciphertext (vault_join_sealed).
//
// The fixed texts must never change: sealed data moves between PCs through
// sync, so every build has to mix in the very same bytes.
//
// Every failure of the primitives is `crypto_failure`. Opened plaintexts and
// derived keys come back as SecretBytes. All functions are safe to call from
// any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypto/secret_bytes.h"
#include "core/errors/errors.h"

namespace quillory {

inline constexpr std::size_t kVaultKeySize = 32, kVaultNonceSize = 12, kVaultTagSize = 16;

// Associated data when the master key is wrapped under the passphrase key.
inline constexpr std::string_view kVaultWrapLabel = "vault-master-wrap";
// Associated data of the key check value.
inline constexpr std::string_view kVaultKeyCheckLabel = "kcv";
// The plaintext sealed in the key check value.
inline constexpr std::string_view kVaultKeyCheckMarker = "vault-kcv-v1";
// A sealed label's associated data is this prefix followed by the note id.
inline constexpr std::string_view kVaultLabelPrefix = "vault-entry-label:";
// A retired key's associated data is this prefix followed by its key id.
inline constexpr std::string_view kVaultRetiredKeyPrefix = "vault-retired-keyid:";

static_assert(kVaultWrapLabel.size() == 17);
static_assert(kVaultKeyCheckLabel.size() == 3);
static_assert(kVaultKeyCheckMarker.size() == 12);
static_assert(kVaultLabelPrefix.size() == 18 && kVaultLabelPrefix.back() == ':');
static_assert(kVaultRetiredKeyPrefix.size() == 20 && kVaultRetiredKeyPrefix.back() == ':');

struct SealedValue {
  std::array<std::uint8_t, kVaultNonceSize> nonce{};
  std::vector<std::uint8_t> ciphertext;  // encrypted bytes || 16-byte tag
};

// A text's bytes as the primitives take them (no copy).
[[nodiscard]] inline std::span<const std::uint8_t> vault_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Fills `out` from the system random source.
[[nodiscard]] Status vault_random_bytes(std::span<std::uint8_t> out);

// A sealed label's associated data: the label prefix and the note id.
[[nodiscard]] std::string vault_label_associated_data(std::string_view note_id);

// Appends two lower-case hex digits per byte, first byte first.
void vault_hex_append(std::span<const std::uint8_t> bytes, std::string& out);

// 16 random bytes as 32 lower-case hex digits.
[[nodiscard]] Result<std::string> vault_new_key_id();

// Seals under a 32-byte key with a fresh random nonce.
[[nodiscard]] Result<SealedValue> vault_aead_seal(std::span<const std::uint8_t> key,
                                                  std::span<const std::uint8_t> associated_data,
                                                  std::span<const std::uint8_t> plaintext);
[[nodiscard]] Result<SealedValue> vault_aead_seal(std::span<const std::uint8_t> key, std::string_view associated_data,
                                                  std::string_view plaintext);

// Opens a sealed value. A key that is not 32 bytes, a nonce that is not 12
// bytes, a ciphertext shorter than the tag and a failed tag check are all
// `crypto_failure`; nothing of a failed open is handed back.
[[nodiscard]] Result<SecretBytes> vault_aead_open(std::span<const std::uint8_t> key,
                                                  std::span<const std::uint8_t> associated_data,
                                                  std::span<const std::uint8_t> nonce,
                                                  std::span<const std::uint8_t> ciphertext);
[[nodiscard]] Result<SecretBytes> vault_aead_open(std::span<const std::uint8_t> key, std::string_view associated_data,
                                                  std::span<const std::uint8_t> nonce,
                                                  std::span<const std::uint8_t> ciphertext);

// nonce || ciphertext, the form of a whole sealed value in one column.
[[nodiscard]] std::vector<std::uint8_t> vault_join_sealed(const SealedValue& sealed);

// Argon2id version 0x13, without secret or associated data, over the
// passphrase's UTF-8 bytes: a 32-byte key. Parameters the library refuses
// (a salt under 8 bytes, say) and an allocation that fails are `crypto_failure`.
[[nodiscard]] Result<SecretBytes> vault_kdf_argon2id(std::string_view passphrase, std::span<const std::uint8_t> salt,
                                                     std::uint32_t m_cost_kib, std::uint32_t t_cost,
                                                     std::uint32_t p_cost);

// "k1:" followed by the 64 lower-case hex digits of HMAC-SHA-256 under the
// 32-byte key over the text in the chunk normal form the import's plain chunk
// hash takes (chunk_normal_form), its newlines then made LF
// (text_normalize_newlines). So a sealed note's text hashes as the chunk it
// came from, whoever asks: the import, or the re-seal that moves the hash to
// a new key. The normalised copies are wiped. Any other key length is
// `crypto_failure`.
[[nodiscard]] Result<std::string> vault_hmac_sha256(std::span<const std::uint8_t> key, std::string_view text);

// A retired master key sealed under the current one, with the retired-key
// prefix and its own key id as associated data: nonce || ciphertext, 60 bytes.
[[nodiscard]] Result<std::vector<std::uint8_t>> vault_retired_key_wrap(std::span<const std::uint8_t> current_key,
                                                                       std::string_view key_id,
                                                                       std::span<const std::uint8_t> retired_key);

// Opens a wrapped retired key under the current key and the key id it is
// stored under. A blob shorter than a nonce, a failed open and a plaintext
// that is not 32 bytes are all `crypto_failure`; the blob is bound to its key
// id, so one moved to another id does not open.
[[nodiscard]] Result<SecretBytes> vault_retired_key_open(std::span<const std::uint8_t> current_key,
                                                         std::string_view key_id,
                                                         std::span<const std::uint8_t> wrapped);

}  // namespace quillory
