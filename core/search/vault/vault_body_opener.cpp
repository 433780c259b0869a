#include "core/search/vault/vault_body_opener.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <climits>

#include "core/vault/vault_crypto.h"

namespace quillory {

namespace {

struct ContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }  // cleanses the key schedule too
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

// EVP takes lengths as int: longer input goes in whole 16-byte chunks.
constexpr std::size_t kEvpChunk = static_cast<std::size_t>(INT_MAX) & ~std::size_t{15};

bool update(EVP_CIPHER_CTX* ctx, std::uint8_t* out, std::span<const std::uint8_t> in) {
  for (std::size_t done = 0; done < in.size();) {
    const std::size_t n = std::min(kEvpChunk, in.size() - done);
    int written = 0;
    if (EVP_DecryptUpdate(ctx, out == nullptr ? nullptr : out + done, &written, in.data() + done,
                          static_cast<int>(n)) != 1 ||
        (out != nullptr && static_cast<std::size_t>(written) != n)) {
      return false;
    }
    done += n;
  }
  return true;
}

// A decrypting AES-256-GCM context holding `key`; null when OpenSSL refuses.
CipherContext keyed_context(std::span<const std::uint8_t> key) {
  if (key.size() != kVaultKeySize) return nullptr;
  CipherContext ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_DecryptInit_ex2(ctx.get(), EVP_aes_256_gcm(), key.data(), nullptr, nullptr) != 1) return nullptr;
  return ctx;
}

}  // namespace

struct VaultBodyOpener::Keyed {
  bool tried = false;
  CipherContext ctx;  // null after a failed set-up: every entry under this key is skipped
};

VaultBodyOpener::VaultBodyOpener(const VaultSession& session, const VaultSearchRead& read)
    : session_(session), read_(read), keyed_(read.keys.size()) {}

VaultBodyOpener::~VaultBodyOpener() { wipe(); }

std::string_view VaultBodyOpener::body() const {
  return {reinterpret_cast<const char*>(buffer_.data()), used_};
}

void VaultBodyOpener::wipe() {
  if (used_ > 0) secret_wipe(buffer_.data(), used_);
  used_ = 0;
}

VaultBodyOpener::Opened VaultBodyOpener::open(const VaultSearchCandidate& c) {
  wipe();
  if (c.key >= keyed_.size()) return Opened::skipped;
  std::unique_ptr<Keyed>& keyed = keyed_[c.key];
  if (!keyed) keyed = std::make_unique<Keyed>();
  bool opened = false;
  if (keyed->tried) {
    // The context holds its own key schedule: the session's key is not read
    // again, only whether the Vault is still unlocked, which takes no lock.
    const quillory::Status unlocked = vault_require_unlocked(session_);
    if (!unlocked) return unlocked.error().code() == ErrorCode::vault_locked ? Opened::locked : Opened::skipped;
    opened = decrypt(*keyed, {}, c);
  } else {
    const quillory::Status entered = vault_session_with_key(session_, [&](std::span<const std::uint8_t> session_key) {
      opened = decrypt(*keyed, session_key, c);
      return quillory::Status{};
    });
    if (!entered) return entered.error().code() == ErrorCode::vault_locked ? Opened::locked : Opened::skipped;
  }
  if (!opened) {
    wipe();  // a failed tag leaves unauthenticated text behind
    return Opened::skipped;
  }
  return Opened::body;
}

bool VaultBodyOpener::decrypt(Keyed& keyed, std::span<const std::uint8_t> session_key, const VaultSearchCandidate& c) {
  if (!keyed.tried) {
    keyed.tried = true;
    const VaultKeyRef& ref = read_.keys[c.key];
    switch (ref.kind) {
      case VaultKeyRef::Kind::current:
        keyed.ctx = keyed_context(session_key);
        break;
      case VaultKeyRef::Kind::retired:
        if (ref.wrapped.size() >= kVaultNonceSize) {
          auto retired = vault_retired_key_open(session_key, ref.key_id, ref.wrapped);  // wiped on leaving
          if (retired) keyed.ctx = keyed_context(retired->span());
        }
        break;
      case VaultKeyRef::Kind::unknown:
        break;
    }
  }
  if (!keyed.ctx || c.nonce.size() != kVaultNonceSize || c.ciphertext.size() < kVaultTagSize) return false;

  EVP_CIPHER_CTX* ctx = keyed.ctx.get();
  const std::size_t text_size = c.ciphertext.size() - kVaultTagSize;
  if (buffer_.size() < std::max<std::size_t>(text_size, 1)) {
    buffer_ = SecretBytes(std::max<std::size_t>(text_size, 1));  // the old buffer is wiped as it goes
  }
  used_ = text_size;
  // OpenSSL reads the expected tag through a non-const pointer without writing it.
  std::array<std::uint8_t, kVaultTagSize> tag{};
  std::copy_n(c.ciphertext.data() + text_size, kVaultTagSize, tag.data());
  int tail = 0;
  // The key stays; a new nonce starts a new message.
  return EVP_DecryptInit_ex2(ctx, nullptr, nullptr, c.nonce.data(), nullptr) == 1 &&
         update(ctx, nullptr, vault_bytes(c.note_id)) && update(ctx, buffer_.data(), c.ciphertext.first(text_size)) &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kVaultTagSize), tag.data()) == 1 &&
         EVP_DecryptFinal_ex(ctx, buffer_.data() + text_size, &tail) == 1 && tail == 0;
}

}  // namespace quillory
