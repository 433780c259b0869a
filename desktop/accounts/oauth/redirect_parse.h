// Reading the browser's redirect: the request target of one GET to the
// loopback receiver, judged against the state the sign-in sent. Pure; any
// thread.
#pragma once

#include <cstdint>
#include <string>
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

// A browser error: refused for access_denied, failed for any other.
struct BrowserError {
  SignInError error = SignInError::failed;

  friend bool operator==(const BrowserError& a, SignInError b) { return a.error == b; }
};

// The code (even empty) or a browser error, with the expected state; else
// ignored (no query, no state or another, whatever else it carries). Of the
// names code, state and error the last value counts; other names are skipped.
using RedirectResult = std::variant<RedirectIgnored, SecretText, BrowserError>;

[[nodiscard]] RedirectResult oauth_redirect_parse(std::string_view target, std::string_view expected_state);

}  // namespace quillory::desktop
