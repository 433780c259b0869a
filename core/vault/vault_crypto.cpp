// AES-256-GCM through OpenSSL's EVP interface, Argon2id through libargon2,
// random bytes from OpenSSL's system-seeded generator.
#include "core/vault/vault_crypto.h"

#include <argon2.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <memory>

#include "core/text/chunk_normal_form.h"
#include "core/text/newlines.h"

namespace quillory {

namespace {

CoreError crypto_failure() { return CoreError(ErrorCode::crypto_failure); }

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }  // also cleanses the key schedule
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// EVP takes lengths as int; bodies are far below 2 GiB, but a longer input
// must not be cut short by a narrowing conversion, so it is fed in chunks.
constexpr std::size_t kEvpChunk = static_cast<std::size_t>(INT_MAX) & ~std::size_t{15};

// Feeds associated data (out == nullptr) or text through the cipher.
bool cipher_update(EVP_CIPHER_CTX* ctx, std::uint8_t* out, std::span<const std::uint8_t> in) {
  std::size_t done = 0;
  while (done < in.size()) {
    const std::size_t n = std::min(kEvpChunk, in.size() - done);
    int written = 0;
    const int ok = EVP_CipherUpdate(ctx, out == nullptr ? nullptr : out + done, &written, in.data() + done,
                                    static_cast<int>(n));
    // GCM is a stream mode: every byte in comes straight out.
    if (ok != 1 || (out != nullptr && static_cast<std::size_t>(written) != n)) return false;
    done += n;
  }
  return true;
}

// AES-256-GCM fetched from the provider once: an implicit fetch on every
// init looks the algorithm up again, a measurable share of opening thousands
// of small sealed bodies in a search. Kept for the life of the process.
const EVP_CIPHER* gcm_cipher() {
  static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  return cipher;
}

// A context keyed for GCM with a 12-byte nonce (GCM's default length), or null.
CipherContext gcm_context(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce, bool encrypt) {
  static_assert(kVaultNonceSize == 12, "GCM's default nonce length; another needs EVP_CTRL_GCM_SET_IVLEN");
  if (key.size() != kVaultKeySize || nonce.size() != kVaultNonceSize) return nullptr;
  const EVP_CIPHER* cipher = gcm_cipher();
  if (cipher == nullptr) return nullptr;
  CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return nullptr;
  if (EVP_CipherInit_ex2(ctx.get(), cipher, key.data(), nonce.data(), encrypt ? 1 : 0, nullptr) != 1) return nullptr;
  return ctx;
}

}  // namespace

Status vault_random_bytes(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::size_t n = std::min(out.size() - done, static_cast<std::size_t>(INT_MAX));
    if (RAND_bytes(out.data() + done, static_cast<int>(n)) != 1) return fail(crypto_failure());
    done += n;
  }
  return {};
}

std::string vault_label_associated_data(std::string_view note_id) {
  std::string ad;
  ad.reserve(kVaultLabelPrefix.size() + note_id.size());
  ad.append(kVaultLabelPrefix).append(note_id);
  return ad;
}

void vault_hex_append(std::span<const std::uint8_t> bytes, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0f]);
  }
}

Result<std::string> vault_new_key_id() {
  std::array<std::uint8_t, 16> raw{};
  QUILLORY_TRY(vault_random_bytes(raw));
  std::string id;
  vault_hex_append(raw, id);
  return id;
}

Result<SealedValue> vault_aead_seal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> associated_data,
                                    std::span<const std::uint8_t> plaintext) {
  SealedValue sealed;
  QUILLORY_TRY(vault_random_bytes(sealed.nonce));
  CipherContext ctx = gcm_context(key, sealed.nonce, /*encrypt=*/true);
  if (!ctx) return fail(crypto_failure());
  if (!cipher_update(ctx.get(), nullptr, associated_data)) return fail(crypto_failure());

  sealed.ciphertext.resize(plaintext.size() + kVaultTagSize);
  if (!cipher_update(ctx.get(), sealed.ciphertext.data(), plaintext)) return fail(crypto_failure());
  int tail = 0;
  if (EVP_CipherFinal_ex(ctx.get(), sealed.ciphertext.data() + plaintext.size(), &tail) != 1 || tail != 0) {
    return fail(crypto_failure());
  }
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kVaultTagSize),
                          sealed.ciphertext.data() + plaintext.size()) != 1) {
    return fail(crypto_failure());
  }
  return sealed;
}

Result<SealedValue> vault_aead_seal(std::span<const std::uint8_t> key, std::string_view associated_data,
                                    std::string_view plaintext) {
  return vault_aead_seal(key, vault_bytes(associated_data), vault_bytes(plaintext));
}

Result<SecretBytes> vault_aead_open(std::span<const std::uint8_t> key, std::span<const std::uint8_t> associated_data,
                                    std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> ciphertext) {
  if (ciphertext.size() < kVaultTagSize) return fail(crypto_failure());
  CipherContext ctx = gcm_context(key, nonce, /*encrypt=*/false);
  if (!ctx) return fail(crypto_failure());
  if (!cipher_update(ctx.get(), nullptr, associated_data)) return fail(crypto_failure());

  const std::size_t text_size = ciphertext.size() - kVaultTagSize;
  // Decrypted bytes land in a SecretBytes from the start, so a failed tag
  // check below wipes them on the way out.
  SecretBytes plain(text_size);
  if (!cipher_update(ctx.get(), plain.data(), ciphertext.first(text_size))) return fail(crypto_failure());
  // OpenSSL reads the expected tag through a non-const pointer without writing it.
  std::array<std::uint8_t, kVaultTagSize> tag{};
  std::copy_n(ciphertext.data() + text_size, kVaultTagSize, tag.data());
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kVaultTagSize), tag.data()) != 1) {
    return fail(crypto_failure());
  }
  int tail = 0;
  if (EVP_CipherFinal_ex(ctx.get(), plain.data() + text_size, &tail) != 1 || tail != 0) {
    return fail(crypto_failure());
  }
  return plain;
}

Result<SecretBytes> vault_aead_open(std::span<const std::uint8_t> key, std::string_view associated_data,
                                    std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> ciphertext) {
  return vault_aead_open(key, vault_bytes(associated_data), nonce, ciphertext);
}

std::vector<std::uint8_t> vault_join_sealed(const SealedValue& sealed) {
  std::vector<std::uint8_t> joined;
  joined.reserve(sealed.nonce.size() + sealed.ciphertext.size());
  joined.insert(joined.end(), sealed.nonce.begin(), sealed.nonce.end());
  joined.insert(joined.end(), sealed.ciphertext.begin(), sealed.ciphertext.end());
  return joined;
}

Result<SecretBytes> vault_kdf_argon2id(std::string_view passphrase, std::span<const std::uint8_t> salt,
                                       std::uint32_t m_cost_kib, std::uint32_t t_cost, std::uint32_t p_cost) {
  constexpr std::size_t kMaxInput = std::numeric_limits<std::uint32_t>::max();
  if (passphrase.size() > kMaxInput || salt.size() > kMaxInput) return fail(crypto_failure());

  SecretBytes key(kVaultKeySize);
  argon2_context ctx{};
  ctx.out = key.data();
  ctx.outlen = static_cast<std::uint32_t>(key.size());
  // libargon2 only reads password and salt unless asked to clear them
  // (ARGON2_FLAG_CLEAR_PASSWORD, not set here): the casts never lead to a write.
  ctx.pwd = const_cast<std::uint8_t*>(vault_bytes(passphrase).data());
  ctx.pwdlen = static_cast<std::uint32_t>(passphrase.size());
  ctx.salt = const_cast<std::uint8_t*>(salt.data());
  ctx.saltlen = static_cast<std::uint32_t>(salt.size());
  ctx.t_cost = t_cost;
  ctx.m_cost = m_cost_kib;
  ctx.lanes = p_cost;
  // The output does not depend on the thread count; lanes run one after the
  // other on the caller's thread, which already is a blocking-pool thread.
  ctx.threads = 1;
  ctx.version = ARGON2_VERSION_13;
  ctx.flags = ARGON2_DEFAULT_FLAGS;
  if (argon2_ctx(&ctx, Argon2_id) != ARGON2_OK) return fail(crypto_failure());
  return key;
}

namespace {

std::string retired_key_ad(std::string_view key_id) {
  std::string ad;
  ad.reserve(kVaultRetiredKeyPrefix.size() + key_id.size());
  ad.append(kVaultRetiredKeyPrefix).append(key_id);
  return ad;
}

}  // namespace

Result<std::string> vault_hmac_sha256(std::span<const std::uint8_t> key, std::string_view text) {
  if (key.size() != kVaultKeySize) return fail(crypto_failure());
  std::string chunk = chunk_normal_form(text);
  std::string normal = text_normalize_newlines(chunk);
  secret_wipe(chunk);
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> mac{};
  unsigned int mac_len = 0;
  const bool ok = HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
                       reinterpret_cast<const unsigned char*>(normal.data()), normal.size(), mac.data(),
                       &mac_len) != nullptr;
  secret_wipe(normal);
  if (!ok || mac_len != 32) return fail(crypto_failure());
  std::string out = "k1:";
  vault_hex_append(std::span(mac).first(mac_len), out);
  return out;
}

Result<std::vector<std::uint8_t>> vault_retired_key_wrap(std::span<const std::uint8_t> current_key,
                                                         std::string_view key_id,
                                                         std::span<const std::uint8_t> retired_key) {
  QUILLORY_TRY_ASSIGN(auto sealed, vault_aead_seal(current_key, vault_bytes(retired_key_ad(key_id)), retired_key));
  return vault_join_sealed(sealed);
}

Result<SecretBytes> vault_retired_key_open(std::span<const std::uint8_t> current_key, std::string_view key_id,
                                           std::span<const std::uint8_t> wrapped) {
  if (wrapped.size() < kVaultNonceSize) return fail(crypto_failure());
  auto key = vault_aead_open(current_key, vault_bytes(retired_key_ad(key_id)), wrapped.first(kVaultNonceSize),
                             wrapped.subspan(kVaultNonceSize));
  if (!key || key->size() != kVaultKeySize) return fail(crypto_failure());
  return key;
}

}  // namespace quillory
