// Accounts: the desktop side's state for the two drive accounts: both
// providers' registrations, the credential store of the saved accounts, which
// sign-in runs for each provider, and one token slot per provider with its
// last access token.
//
//   auto accounts = std::make_shared<Accounts>(oauth_providers(services), store);
//   auto token = accounts->token(DriveProvider::onedrive, device_id);  // cached or refreshed
//
// token() is the access token refresh: it holds the provider's slot (a mutex)
// across the whole refresh, so one refresh at a time runs per provider and
// the others wait and then find the fresh token. A cached token is reused
// while it belongs to the same device id and expires more than 60 seconds
// from now; a lifetime over 24 hours is cached as 24 hours. A rotated refresh
// token is saved back. Token texts live in SecretText. Lines go under
// "quillory_desktop_lib::accounts::tokens". Blocking: called on a thread of
// the async runtime or its pool, token() answers `other` and touches nothing.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/accounts/oauth_providers.h"
#include "desktop/accounts/sign_in_slots.h"
#include "desktop/accounts/token_request.h"
#include "desktop/drives/http/access_tokens.h"
#include "desktop/platform/secrets/credential_store.h"

namespace quillory::desktop {

inline constexpr std::string_view kLogTokens = "quillory_desktop_lib::accounts::tokens";

struct AccountsSettings {
  TokenRequestLimits token_request{};
  std::chrono::seconds longest_lifetime{24 * 60 * 60};
  std::chrono::seconds reuse_margin{60};
  std::chrono::milliseconds sign_in_timeout{180'000};  // from the opening of the browser
};

class Accounts : public AccessTokens {
 public:
  Accounts(std::array<OAuthProvider, 2> providers, std::shared_ptr<CredentialStore> store,
           AccountsSettings settings = {});

  std::expected<SecretText, TokenFailure> token(DriveProvider provider, std::string_view device_id) override;
  void forget(DriveProvider provider, std::string_view device_id, std::string_view refused) override;

  // What keeping a finished sign-in came to.
  enum class Kept : std::uint8_t { kept, superseded, too_large, no_keyring, failed };

  // Keeps a finished sign-in under the provider's token slot: when
  // `still_current` (asked with the slot held) says the sign-in was not
  // cancelled or replaced meanwhile, saves the account and its refresh token
  // for the device id and caches the access token, so the first drive
  // request needs no refresh. A failed save leaves the slot as it was.
  // Blocking: the pool or a plain thread.
  [[nodiscard]] Kept keep_sign_in(DriveProvider provider, std::string_view device_id, const SavedAccount& saved,
                                  const SecretText& access_token, std::uint64_t expires_in,
                                  const std::function<bool()>& still_current);

  // Signs out under the provider's token slot: the cached token goes, then
  // the saved account. False when the credential store could not delete it.
  // Blocking: the pool or a plain thread.
  [[nodiscard]] bool sign_out(DriveProvider provider, std::string_view device_id);

  // True only when a saved account for the provider and device id reads.
  [[nodiscard]] bool has_saved(DriveProvider provider, std::string_view device_id);
  [[nodiscard]] CredentialStore& credentials() { return *store_; }
  [[nodiscard]] SignInSlots& sign_ins() { return sign_ins_; }
  [[nodiscard]] const OAuthProvider& provider(DriveProvider p) const { return providers_[index(p)]; }
  [[nodiscard]] std::chrono::milliseconds sign_in_timeout() const { return settings_.sign_in_timeout; }

 private:
  struct CachedToken {
    std::string device_id;
    SecretText access_token;
    std::chrono::steady_clock::time_point expires;
  };
  struct TokenSlot {
    std::mutex mutex;
    std::optional<CachedToken> cached;
  };

  static std::size_t index(DriveProvider p) { return p == DriveProvider::google_drive ? 0 : 1; }
  std::expected<SecretText, TokenFailure> refresh(DriveProvider provider, std::string_view device_id,
                                                  TokenSlot& slot);
  void cache(TokenSlot& slot, std::string_view device_id, const SecretText& access_token,
             std::uint64_t expires_in) const;

  std::array<OAuthProvider, 2> providers_;
  std::shared_ptr<CredentialStore> store_;
  AccountsSettings settings_;
  CurlHandles handles_;
  std::array<TokenSlot, 2> slots_;
  SignInSlots sign_ins_;
};

}  // namespace quillory::desktop
