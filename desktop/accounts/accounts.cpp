/*
 * Hands out access tokens and keeps or removes sign-ins, with one locked slot per provider as the
 * meeting point. token() answers from the slot or goes through refresh(), which reads the saved
 * account, asks the provider, saves a rotated refresh token and fills the slot through cache().
 * keep_sign_in(), sign_out() and forget() take the same lock, so none of them can cut into a
 * running refresh. has_saved() reads the store without it.
 */
#include "desktop/accounts/accounts.h"

#include <algorithm>

#include "desktop/accounts/saved_accounts.h"
#include "desktop/logging/log.h"
#include "desktop/runtime/runtime.h"

namespace quillory::desktop {

namespace {

// Starts each log line here with the provider's name, as in "OneDrive: the refresh failed"; the
// tests count lines by this text.
std::string line(DriveProvider p, std::string_view rest) {
  return std::string(drive_provider_name(p)) + ": " + std::string(rest);
}

}  // namespace

// The order of the array matters: index() looks for Google Drive at 0 and the other provider at 1.
Accounts::Accounts(std::array<OAuthProvider, 2> providers, std::shared_ptr<CredentialStore> store,
                   AccountsSettings settings)
    : providers_(std::move(providers)), store_(std::move(store)), settings_(settings) {}

std::expected<SecretText, TokenFailure> Accounts::token(DriveProvider provider, std::string_view device_id) {
  // The slot is held across network and keyring waits: never on a runtime thread.
  if (on_runtime_thread()) return std::unexpected(TokenFailure::other);
  TokenSlot& slot = slots_[index(provider)];
  std::lock_guard lock(slot.mutex);
  // The comparison is strict: with a margin of 60 seconds, a token with exactly 60 left is
  // refreshed. The steady clock keeps changes of the system time out of it.
  if (slot.cached && slot.cached->device_id == device_id &&
      slot.cached->expires > std::chrono::steady_clock::now() + settings_.reuse_margin) {
    // The caller gets its own copy, because another thread may empty the slot once the lock is
    // released.
    return SecretText(slot.cached->access_token.view());
  }
  // Emptied before the refresh, so a failure leaves nothing cached. A call for a second device id
  // therefore also drops the first one's token.
  slot.cached.reset();
  return refresh(provider, device_id, slot);
}

// Expects the caller to hold slot.mutex and does not lock it itself; the mutex is not recursive.
std::expected<SecretText, TokenFailure> Accounts::refresh(DriveProvider provider, std::string_view device_id,
                                                          TokenSlot& slot) {
  const OAuthProvider& oauth = providers_[index(provider)];
  // Comes before the store is read, so a provider without a client id costs no keyring access.
  if (!oauth.client.client_id) return std::unexpected(TokenFailure::no_client);
  auto saved = account_saved_read(*store_, device_id, provider);
  if (!saved) {
    log_warn(kLogTokens, line(provider, "reading the sign-in failed"));
    return std::unexpected(TokenFailure::other);
  }
  if (!*saved) return std::unexpected(TokenFailure::no_sign_in);
  if (!handles_.usable()) {
    log_warn(kLogTokens, line(provider, "the refresh failed"));
    return std::unexpected(TokenFailure::other);
  }
  auto tokens = oauth_token_request(handles_, oauth,
                                    {{"grant_type", "refresh_token"}, {"refresh_token", (*saved)->refresh.view()}},
                                    settings_.token_request);
  if (!tokens) {
    switch (tokens.error()) {
      // The saved account is left in place, so later calls ask the provider again until a new
      // sign-in replaces it.
      case TokenError::refused:
        log_warn(kLogTokens, line(provider, "the refresh was refused, so it needs a new sign-in"));
        return std::unexpected(TokenFailure::refused);
      case TokenError::unreachable:
        log_info(kLogTokens, line(provider, "the refresh could not reach the provider"));
        return std::unexpected(TokenFailure::unreachable);
      case TokenError::failed:
        break;
    }
    log_warn(kLogTokens, line(provider, "the refresh failed"));
    return std::unexpected(TokenFailure::other);
  }
  // The answer may carry no refresh token or repeat the one in use; the store is written only when
  // the text differs.
  if (tokens->refresh_token && tokens->refresh_token->view() != (*saved)->refresh.view()) {
    SavedAccount rotated{.account = (*saved)->account, .refresh = SecretText(tokens->refresh_token->view())};
    // A failed save is only logged, since the access token just received is still cached and
    // returned.
    if (account_saved_write(*store_, device_id, provider, rotated) != SavedWrite::done) {
      log_warn(kLogTokens, line(provider, "keeping the new refresh token failed"));
    }
  }
  cache(slot, device_id, tokens->access_token, tokens->expires_in);
  return SecretText(slot.cached->access_token.view());
}

void Accounts::cache(TokenSlot& slot, std::string_view device_id, const SecretText& access_token,
                     std::uint64_t expires_in) const {
  // The cap is applied to the unsigned number before it becomes signed seconds. With the default
  // cap, 18446744073709551615 becomes 86400 instead of wrapping to a negative lifetime.
  const auto lifetime = std::min<std::chrono::seconds>(
      std::chrono::seconds(std::min<std::uint64_t>(expires_in, settings_.longest_lifetime.count())),
      settings_.longest_lifetime);
  slot.cached = CachedToken{.device_id = std::string(device_id),
                            .access_token = SecretText(access_token.view()),
                            .expires = std::chrono::steady_clock::now() + lifetime};
}

Accounts::Kept Accounts::keep_sign_in(DriveProvider provider, std::string_view device_id, const SavedAccount& saved,
                                      const SecretText& access_token, std::uint64_t expires_in,
                                      const std::function<bool()>& still_current) {
  TokenSlot& slot = slots_[index(provider)];
  std::lock_guard lock(slot.mutex);
  // An empty function skips the check. It runs with the slot locked, so it must not call back into
  // token(), forget() or sign_out() for the same provider.
  if (still_current && !still_current()) return Kept::superseded;
  switch (account_saved_write(*store_, device_id, provider, saved)) {
    case SavedWrite::done:
      cache(slot, device_id, access_token, expires_in);
      return Kept::kept;
    case SavedWrite::too_large:
      return Kept::too_large;
    case SavedWrite::no_keyring:
      return Kept::no_keyring;
    case SavedWrite::failed:
      break;
  }
  return Kept::failed;
}

bool Accounts::sign_out(DriveProvider provider, std::string_view device_id) {
  TokenSlot& slot = slots_[index(provider)];
  std::lock_guard lock(slot.mutex);
  // With the lock held, no refresh can write a rotated token back after the removal below.
  slot.cached.reset();
  return store_->remove(account_user_key(device_id, provider));
}

void Accounts::forget(DriveProvider provider, std::string_view device_id, std::string_view refused) {
  TokenSlot& slot = slots_[index(provider)];
  std::lock_guard lock(slot.mutex);
  // Comparing the text protects a newer token: if two requests were refused with access-1 and the
  // first has already led to access-2, the second one's forget() changes nothing.
  if (slot.cached && slot.cached->device_id == device_id && slot.cached->access_token.view() == refused) {
    slot.cached.reset();
  }
}

bool Accounts::has_saved(DriveProvider provider, std::string_view device_id) {
  auto saved = account_saved_read(*store_, device_id, provider);
  return saved && saved->has_value();
}

}  // namespace quillory::desktop
