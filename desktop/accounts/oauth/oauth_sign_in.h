// The browser sign-in to a drive's provider: the OAuth 2.0 authorization
// code flow with PKCE (S256) and a loopback redirect. It opens the provider's
// page in the user's browser, receives the redirect on its own loopback
// listeners, exchanges the code for tokens and asks the provider for the
// account's name. It saves nothing: the account commands keep its result.
//
//   auto signed_in = co_await oauth_sign_in(rt, {180s, provider, opener, cancelled});
//
// Lines go under "quillory_desktop_lib::accounts::oauth" and never hold the
// address, the code, the state, the verifier or a token. Secrets are zeroed
// when released.
//
// Threads: awaited by a coroutine on the async runtime; the sign-in runs on
// a strand of its own, the blocking steps (opening the browser, the token
// request, the account lookup) on the pool. A set `cancelled` ends it at its
// next check (at once while it waits for the browser) as timed_out; the
// caller, which set it, treats that as cancelled.
#pragma once

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "desktop/accounts/oauth/loopback_receiver.h"
#include "desktop/accounts/oauth/redirect_parse.h"
#include "desktop/accounts/oauth_providers.h"
#include "desktop/payloads/secret_text.h"
#include "desktop/runtime/runtime.h"

namespace quillory::desktop {

inline constexpr std::string_view kLogOAuth = "quillory_desktop_lib::accounts::oauth";

struct SignedIn {
  std::string account;
  SecretText access_token;
  std::uint64_t expires_in = 0;
  SecretText refresh_token;
};

// Answers true once the browser was asked to show the address. Blocking is
// allowed: it runs on the pool.
using BrowserOpener = std::function<bool(const std::string& url)>;

struct SignInRequest {
  std::chrono::milliseconds timeout{180'000};
  const OAuthProvider* provider = nullptr;
  BrowserOpener opener;
  std::function<bool()> cancelled;
  LoopbackLimits limits{};
  std::chrono::milliseconds http_timeout{20'000};
};

// The account name from a profile answer: Google's user.emailAddress;
// Microsoft's mail, else userPrincipalName. A member counts only as a
// string not blank after trimming; the name is trimmed. None otherwise
// (also for an answer that is not JSON).
[[nodiscard]] std::optional<std::string> oauth_account_name(DriveProvider kind, std::string_view profile_json);

[[nodiscard]] asio::awaitable<std::expected<SignedIn, SignInError>> oauth_sign_in(Runtime& rt, SignInRequest request);

}  // namespace quillory::desktop
