// The authorization request of a sign-in: the provider's authorization page
// with the client, the redirect URI, the PKCE challenge, the state, the
// provider's scope and prompt (and access_type=offline for Google), each
// value form-encoded. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "desktop/accounts/oauth_providers.h"

namespace quillory::desktop {

// The scope and prompt the provider is asked for.
[[nodiscard]] std::string_view oauth_scope(DriveProvider kind);
[[nodiscard]] std::string_view oauth_prompt(DriveProvider kind);
// "Google Drive" or "OneDrive", the provider's name in log lines.
[[nodiscard]] std::string_view oauth_log_name(DriveProvider kind);

// None when the endpoint is not an https address (plain http only to a
// loopback host, for tests) or the provider has no client id.
[[nodiscard]] std::optional<std::string> oauth_authorize_url(const OAuthProvider& provider,
                                                             std::string_view redirect_uri,
                                                             std::string_view code_challenge, std::string_view state);

}  // namespace quillory::desktop
