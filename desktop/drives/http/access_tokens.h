// AccessTokens: what the drive pipeline asks of the account code for the
// access token of a provider's saved sign-in.
//
// token() answers the cached token while it belongs to the same key and
// expires more than 60 seconds from now, and otherwise fetches a new one
// (one refresh at a time per provider; callers wait for it). forget() drops
// the cached token when it still is the refused one for that key, so a token
// that another request refreshed meanwhile stays. Both block; both are safe
// from any plain thread.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "desktop/drives/http/drive_provider.h"
#include "desktop/payloads/secret_text.h"

namespace quillory::desktop {

enum class TokenFailure : std::uint8_t {
  no_sign_in,   // no saved sign-in for the provider
  refused,      // the provider refused the refresh
  no_client,    // no client registration for the provider
  unreachable,  // the provider is out of reach
  other,        // anything else, reading the saved sign-in included
};

class AccessTokens {
 public:
  virtual ~AccessTokens() = default;
  [[nodiscard]] virtual std::expected<SecretText, TokenFailure> token(DriveProvider provider, std::string_view key) = 0;
  virtual void forget(DriveProvider provider, std::string_view key, std::string_view refused) = 0;
};

}  // namespace quillory::desktop
