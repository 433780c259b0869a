// The session's timing rules and its key operations.
#include "core/vault/vault_session.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace quillory {

namespace {

using std::chrono::minutes;

constexpr std::uint32_t kMinMinutes = 5;
constexpr std::uint32_t kMaxMinutes = 60;
constexpr minutes kLongestUnlock{60};

CoreError locked_error() { return CoreError(ErrorCode::vault_locked); }

// A request of 0 minutes becomes 5, and one of 200 becomes 60; neither is an error.
minutes clamped(std::uint32_t m) { return minutes{std::clamp(m, kMinMinutes, kMaxMinutes)}; }

// A retired master key, opened from its wrapped value under the current key.
// A blob too short to hold a nonce is damage to the stored keys.
Result<SecretBytes> retired_key_open(std::span<const std::uint8_t> current_key, const VaultKeyRef& ref) {
  if (ref.wrapped.size() < kVaultNonceSize) return fail(CoreError(ErrorCode::vault_corrupt));
  return vault_retired_key_open(current_key, ref.key_id, ref.wrapped);
}

}  // namespace

// The way from the free functions below to the private members of VaultSession, which names it as
// a friend. The key, its flag, the expiry and the mutexes are mutable there, so even extend and
// forget_key take a const session.
struct VaultSessionAccess {
  static std::shared_ptr<VaultSession> make(SecretBytes key, std::optional<std::string> key_id, Timestamp unlocked_at,
                                            Timestamp expires_at) {
    // make_shared calls the constructor from library code, so it has to be public; the Private
    // tag, which only the class and its friends can name, keeps others from using it.
    return std::make_shared<VaultSession>(VaultSession::Private{}, std::move(key), std::move(key_id), unlocked_at,
                                          expires_at);
  }
  static const std::optional<std::string>& key_id(const VaultSession& s) { return s.key_id_; }
  static Timestamp unlocked_at(const VaultSession& s) { return s.unlocked_at_; }

  static Timestamp expiry(const VaultSession& s) { return s.expires_at_.load(std::memory_order_acquire); }

  static Status extend(const VaultSession& s, std::uint32_t m, Timestamp now) {
    // Shared, so key operations go on meanwhile, but forget_key has to wait: a key found present
    // on the next line stays so until the expiry is stored.
    std::shared_lock slot(s.slot_mutex_);
    if (!s.key_present_) return fail(locked_error());
    // Held across the test and the update, so two extends cannot interleave.
    std::lock_guard lock(s.expiry_mutex_);
    // Relaxed is enough, as the expiry changes only under the mutex held here.
    if (now >= s.expires_at_.load(std::memory_order_relaxed)) return fail(locked_error());
    // The hour counts from the unlock, not from now. With an unlock at 10:00, asking at 10:30 for
    // 60 minutes gives 11:00 and not 11:30, while asking for 5 gives 10:35 and may shorten the
    // session.
    s.expires_at_.store(std::min(now + clamped(m), s.unlocked_at_ + kLongestUnlock), std::memory_order_release);
    return {};
  }

  // Takes no lock: a Vault search asks it before every body it opens.
  static Status require_unlocked(const VaultSession& s, Timestamp now) {
    // The answer can be out of date as soon as it is given, since a wipe may follow. Code that
    // uses the key therefore goes through with_key, which tests again under the lock.
    if (!s.key_present_.load(std::memory_order_acquire)) return fail(locked_error());
    if (now >= expiry(s)) return fail(locked_error());
    return {};
  }

  static void forget_key(const VaultSession& s) {
    std::unique_lock slot(s.slot_mutex_);
    // The bytes and the flag change under one exclusive lock. with_key reads the flag under the
    // same mutex, so it cannot take the zeroed bytes for a key.
    secret_wipe(s.key_.data(), s.key_.size());
    s.key_present_.store(false, std::memory_order_release);
  }

  // The entry test of every key operation, then `work`(key) under the slot's
  // read lock, so a wipe cannot tear the key while it is in use.
  template <class F>
  static auto with_key(const VaultSession& s, F&& work) -> decltype(work(std::span<const std::uint8_t>{})) {
    // The clock is read once, on entry: an operation let in before the expiry runs to its end even
    // if the time passes meanwhile.
    if (time_now_ms() >= expiry(s)) return fail(locked_error());
    std::shared_lock slot(s.slot_mutex_);
    if (!s.key_present_) return fail(locked_error());
    // The callback runs with the slot mutex held by this thread, so it must not call extend,
    // forget_key or another key operation on the same session; locking a std::shared_mutex again
    // from the thread that owns it is undefined.
    return work(std::span<const std::uint8_t>(s.key_.span()));
  }
};

VaultSession::VaultSession(Private, SecretBytes master_key, std::optional<std::string> key_id, Timestamp unlocked_at,
                           Timestamp expires_at)
    : key_id_(std::move(key_id)), unlocked_at_(unlocked_at), key_(std::move(master_key)), expires_at_(expires_at) {}

std::shared_ptr<VaultSession> vault_session_new(SecretBytes master_key, std::optional<std::string> key_id,
                                                Timestamp unlocked_at, std::uint32_t minutes) {
  // The first expiry is at most 60 minutes after the unlock, so it keeps to the same limit as
  // extend.
  return VaultSessionAccess::make(std::move(master_key), std::move(key_id), unlocked_at,
                                  unlocked_at + clamped(minutes));
}

const std::optional<std::string>& vault_session_key_id(const VaultSession& s) { return VaultSessionAccess::key_id(s); }

Timestamp vault_session_unlocked_at(const VaultSession& s) { return VaultSessionAccess::unlocked_at(s); }

Timestamp vault_session_expiry(const VaultSession& s) { return VaultSessionAccess::expiry(s); }

bool vault_session_expired_at(const VaultSession& s, Timestamp instant) { return instant >= vault_session_expiry(s); }

Status vault_session_extend(const VaultSession& s, std::uint32_t minutes, Timestamp now) {
  return VaultSessionAccess::extend(s, minutes, now);
}

Status vault_require_unlocked(const VaultSession& s, Timestamp now) {
  return VaultSessionAccess::require_unlocked(s, now);
}

bool vault_is_unlocked(const VaultSession& s, Timestamp now) { return vault_require_unlocked(s, now).has_value(); }

void vault_session_forget_key(const VaultSession& s) { VaultSessionAccess::forget_key(s); }

Result<SealedValue> vault_session_seal(const VaultSession& s, std::span<const std::uint8_t> associated_data,
                                       std::span<const std::uint8_t> plaintext) {
  return VaultSessionAccess::with_key(
      s, [&](std::span<const std::uint8_t> key) { return vault_aead_seal(key, associated_data, plaintext); });
}

Result<SealedValue> vault_session_seal(const VaultSession& s, std::string_view associated_data,
                                       std::string_view plaintext) {
  return vault_session_seal(s, vault_bytes(associated_data), vault_bytes(plaintext));
}

Result<SealedValue> vault_session_seal_label(const VaultSession& s, std::string_view note_id, std::string_view label) {
  // The note id is part of the associated data, so a sealed label copied to another note's entry
  // fails to open.
  return vault_session_seal(s, vault_label_associated_data(note_id), label);
}

Result<SecretBytes> vault_session_open(const VaultSession& s, const VaultKeyRef& key,
                                       std::span<const std::uint8_t> associated_data,
                                       std::span<const std::uint8_t> nonce,
                                       std::span<const std::uint8_t> ciphertext) {
  return VaultSessionAccess::with_key(s, [&](std::span<const std::uint8_t> session_key) -> Result<SecretBytes> {
    switch (key.kind) {
      case VaultKeyRef::Kind::current:
        return vault_aead_open(session_key, associated_data, nonce, ciphertext);
      case VaultKeyRef::Kind::retired: {
        QUILLORY_TRY_ASSIGN(auto retired, retired_key_open(session_key, key));  // wiped when it leaves this scope
        return vault_aead_open(retired.span(), associated_data, nonce, ciphertext);
      }
      case VaultKeyRef::Kind::unknown:
        break;
    }
    return fail(CoreError(ErrorCode::crypto_failure));
  });
}

Result<SecretBytes> vault_session_open(const VaultSession& s, const VaultKeyRef& key, std::string_view associated_data,
                                       std::span<const std::uint8_t> nonce,
                                       std::span<const std::uint8_t> ciphertext) {
  return vault_session_open(s, key, vault_bytes(associated_data), nonce, ciphertext);
}

Result<std::string> vault_keyed_chunk_hash(const VaultSession& s, std::string_view text) {
  return VaultSessionAccess::with_key(
      s, [&](std::span<const std::uint8_t> key) { return vault_hmac_sha256(key, text); });
}

// A keyed hash can be compared only with one made under the same key, so matching a hash made
// under a retired key needs that key here. With Kind::current the result equals that of
// vault_keyed_chunk_hash.
Result<std::string> vault_session_keyed_hash(const VaultSession& s, const VaultKeyRef& key, std::string_view text) {
  return VaultSessionAccess::with_key(s, [&](std::span<const std::uint8_t> session_key) -> Result<std::string> {
    switch (key.kind) {
      case VaultKeyRef::Kind::current:
        return vault_hmac_sha256(session_key, text);
      case VaultKeyRef::Kind::retired: {
        QUILLORY_TRY_ASSIGN(auto retired, retired_key_open(session_key, key));
        return vault_hmac_sha256(retired.span(), text);
      }
      case VaultKeyRef::Kind::unknown:
        break;
    }
    return fail(CoreError(ErrorCode::crypto_failure));
  });
}

Status vault_session_with_key(const VaultSession& s,
                              const std::function<Status(std::span<const std::uint8_t>)>& use) {
  // The span points into the session's own key and is good only while the lock is held, that is,
  // until the callback returns.
  return VaultSessionAccess::with_key(s, [&](std::span<const std::uint8_t> key) -> Status { return use(key); });
}

}  // namespace quillory
