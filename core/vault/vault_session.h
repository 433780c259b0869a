// VaultSession: an unlocked Vault. It holds the master key in memory, the
// moment of the unlock and the moment the unlock runs out, and every seal or
// open with the master key goes through it.
//
// Timing: minutes are clamped to 5..60. A session runs out when now reaches
// its expiry; from then on every key operation, extend and
// vault_require_unlocked fail with `vault_locked`, although the key stays in
// the slot until vault_session_forget_key wipes it. No extension reaches past
// one hour after the unlock. Once wiped, a session is never refilled: a new
// unlock makes a new session.
//
// Threads: one session is shared through std::shared_ptr by every thread that
// uses the Vault, so every operation takes `const VaultSession&`. The key slot
// sits behind a reader-writer lock (key operations read it together; the wipe
// waits for them and takes it alone); the expiry changes behind its own
// mutex. Lock order: key slot, then expiry. Whether the key is still there
// and the expiry are also readable without either lock, for the checks that
// use no key. The session never takes the connection lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypto/secret_bytes.h"
#include "core/errors/errors.h"
#include "core/time/time.h"
#include "core/vault/vault_crypto.h"

namespace quillory {

// Which key opens a sealed value: the session's own, a retired key (its id
// and its `wrapped` value, sealed under the session's key), or none known.
struct VaultKeyRef {
  enum class Kind : std::uint8_t { current, retired, unknown } kind = Kind::current;
  std::string key_id;                 // retired only
  std::vector<std::uint8_t> wrapped;  // retired only: nonce || ciphertext
};

class VaultSession {
 public:
  VaultSession(const VaultSession&) = delete;
  VaultSession& operator=(const VaultSession&) = delete;
  VaultSession(VaultSession&&) = delete;
  VaultSession& operator=(VaultSession&&) = delete;
  ~VaultSession() = default;

 private:
  struct Private {
    explicit Private() = default;  // explicit, so not even `{}` makes one outside the session
  };

 public:
  // Made only by vault_session_new.
  VaultSession(Private, SecretBytes master_key, std::optional<std::string> key_id, Timestamp unlocked_at,
               Timestamp expires_at);

 private:
  friend struct VaultSessionAccess;    // the functions below, in vault_session.cpp
  friend struct VaultSessionTestPeek;  // defined by the session's tests only

  const std::optional<std::string> key_id_;
  const Timestamp unlocked_at_;

  mutable std::shared_mutex slot_mutex_;
  mutable SecretBytes key_;          // guarded by slot_mutex_; all zeros once forgotten
  // Cleared with the key's bytes under slot_mutex_ and never set again; read
  // without the lock by the checks that use no key.
  mutable std::atomic<bool> key_present_{true};

  // Changed only under expiry_mutex_, so two extends cannot interleave; read
  // without it, as every body a Vault search opens asks for it, from several
  // threads at once.
  mutable std::mutex expiry_mutex_;
  mutable std::atomic<Timestamp> expires_at_;
};

// Starts a session that runs out clamp(minutes) after `unlocked_at`. The key
// (32 bytes) moves into the session; the caller's buffer is left empty.
[[nodiscard]] std::shared_ptr<VaultSession> vault_session_new(SecretBytes master_key,
                                                              std::optional<std::string> key_id,
                                                              Timestamp unlocked_at, std::uint32_t minutes);

[[nodiscard]] const std::optional<std::string>& vault_session_key_id(const VaultSession& s);
[[nodiscard]] Timestamp vault_session_unlocked_at(const VaultSession& s);
[[nodiscard]] Timestamp vault_session_expiry(const VaultSession& s);
// True when `instant` is at or past the expiry.
[[nodiscard]] bool vault_session_expired_at(const VaultSession& s, Timestamp instant);

// Moves the expiry to min(now + clamp(minutes), unlock + 60 minutes), earlier
// or later. `vault_locked`, with the expiry unchanged, once the key is gone or
// the session has run out.
[[nodiscard]] Status vault_session_extend(const VaultSession& s, std::uint32_t minutes, Timestamp now = time_now_ms());

// Succeeds while the key is in the slot and now is before the expiry; never wipes.
[[nodiscard]] Status vault_require_unlocked(const VaultSession& s, Timestamp now = time_now_ms());
[[nodiscard]] bool vault_is_unlocked(const VaultSession& s, Timestamp now = time_now_ms());

// Overwrites the key with zeros and empties the slot, after any key operation
// under way has finished.
void vault_session_forget_key(const VaultSession& s);

// Key operations: each fails with `vault_locked` when the session has run out
// or its key is gone, and otherwise works under the slot's read lock.

// Seals under the session's key with the caller's associated data.
[[nodiscard]] Result<SealedValue> vault_session_seal(const VaultSession& s,
                                                     std::span<const std::uint8_t> associated_data,
                                                     std::span<const std::uint8_t> plaintext);
[[nodiscard]] Result<SealedValue> vault_session_seal(const VaultSession& s, std::string_view associated_data,
                                                     std::string_view plaintext);

// Seals a label; its associated data is the label prefix followed by the note id.
[[nodiscard]] Result<SealedValue> vault_session_seal_label(const VaultSession& s, std::string_view note_id,
                                                           std::string_view label);

// Opens a value sealed under the key `key` names. A retired key is first
// opened from its wrapped value under the session's key (wrapped shorter than
// a nonce: `vault_corrupt`; a failed open or a key that is not 32 bytes:
// `crypto_failure`) and wiped after use. An unknown key and a failed open of
// the value itself are `crypto_failure`.
[[nodiscard]] Result<SecretBytes> vault_session_open(const VaultSession& s, const VaultKeyRef& key,
                                                     std::span<const std::uint8_t> associated_data,
                                                     std::span<const std::uint8_t> nonce,
                                                     std::span<const std::uint8_t> ciphertext);
[[nodiscard]] Result<SecretBytes> vault_session_open(const VaultSession& s, const VaultKeyRef& key,
                                                     std::string_view associated_data,
                                                     std::span<const std::uint8_t> nonce,
                                                     std::span<const std::uint8_t> ciphertext);

// The keyed chunk hash of a text under the session's key: "k1:" and 64 hex
// digits (vault_hmac_sha256). The import stores it for chunks it seals.
[[nodiscard]] Result<std::string> vault_keyed_chunk_hash(const VaultSession& s, std::string_view text);

// The same hash under the key `key` names (a retired key is opened as for
// vault_session_open, and wiped after use); an unknown key is `crypto_failure`.
[[nodiscard]] Result<std::string> vault_session_keyed_hash(const VaultSession& s, const VaultKeyRef& key,
                                                           std::string_view text);

// Runs `use` with the session's key under the slot's read lock, after the
// entry test of every key operation. For the few steps that must hand the
// master key itself to a primitive (checking it, wrapping it for Windows
// Hello or a key change); `use` must not keep the key.
[[nodiscard]] Status vault_session_with_key(const VaultSession& s,
                                            const std::function<Status(std::span<const std::uint8_t>)>& use);

}  // namespace quillory
