// One OAuth 2.0 token request: a form POST to a provider's token endpoint
// (the refresh token grant, or the code grant that ends a sign-in) and the
// reading of its answer.
//
//   auto tokens = oauth_token_request(handles, provider, {{"grant_type", "refresh_token"}, {"refresh_token", rt}});
//
// The form is the grant fields, then client_id, then client_secret when the
// registration has one. No redirect is followed; the request gives up after
// the time limit; an answer over 1 MiB does not read. The endpoint must be
// https (plain http only to a loopback endpoint, for tests). An access or
// refresh token that is not a bearer token (RFC 6750's b64token: no blank,
// control or line break) fails the request as `failed`. The form text,
// which holds secrets, is zeroed once sent. Blocking; no log lines.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>
#include <vector>

#include "desktop/accounts/oauth_providers.h"
#include "desktop/drives/http/answer_records.h"
#include "desktop/drives/http/http_exchange.h"

namespace quillory::desktop {

enum class TokenError : std::uint8_t {
  refused,      // the provider answered invalid_grant, interaction_required, consent_required or login_required
  unreachable,  // no connection, time-out, 429 or 5xx
  failed,       // anything else
};

using GrantFields = std::vector<std::pair<std::string_view, std::string_view>>;

struct TokenRequestLimits {
  std::chrono::milliseconds timeout{20'000};
  std::size_t answer_cap = 1024 * 1024;
};

[[nodiscard]] std::expected<Tokens, TokenError> oauth_token_request(CurlHandles& handles, const OAuthProvider& provider,
                                                                    const GrantFields& fields,
                                                                    TokenRequestLimits limits = {});

}  // namespace quillory::desktop
