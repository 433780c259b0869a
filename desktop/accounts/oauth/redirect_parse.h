// Reading the browser's redirect: the request target of one GET to the
// loopback receiver, judged against the state the sign-in sent. Pure; any
// thread.
#pragma once

#include <string_view>
#include <variant>

#include "desktop/payloads/secret_text.h"

namespace quillory::desktop {

// How a sign-in ends without tokens.
enum class SignInError : std::uint8_t {
  refused,    // the user declined in the browser
  timed_out,  // no usable redirect came in time
  not_kept,   // the tokens came without a refresh token
  failed,     // anything else
};

struct RedirectIgnored {};

// Ignored (no query, no or another state), the code (even empty), or a
// browser error: refused for access_denied, failed for any other. Of the
// names code, state and error the last value counts; other names are skipped.
using RedirectResult = std::variant<RedirectIgnored, SecretText, SignInError>;

[[nodiscard]] RedirectResult oauth_redirect_parse(std::string_view target, std::string_view expected_state);

}  // namespace quillory::desktop
