/*
 * Runs one browser sign-in from start to end as a single coroutine on its own strand. It binds the
 * listeners first, since their port goes into the redirect address, then builds the verifier,
 * challenge and state, has the browser opened and waits for the code. The code and the verifier
 * buy the tokens, and the access token fetches the profile that names the account. Blocking steps
 * go to the pool while the coroutine stays suspended; a failed step ends the flow with one
 * SignInError, and cancellation is looked at between steps.
 */
#include "core/json/value/json_value.h"
#include "desktop/accounts/oauth/oauth_sign_in.h"

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "core/text/unicode.h"
#include "desktop/accounts/oauth/authorize_url.h"
#include "desktop/accounts/oauth/oauth_text.h"
#include "desktop/accounts/token_request.h"
#include "desktop/drives/http/http_exchange.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {

namespace {

constexpr std::size_t kProfileCap = 1024 * 1024;

// Missing, non-string and blank members all give none, which lets the caller fall back to another
// member.
std::optional<std::string> named(const nlohmann::json& object, const char* member) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(member);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  std::string trimmed(text_trim_white_space(it->get<std::string>()));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// State of one sign-in, kept alive by the coroutine that runs it. The runtime and the provider are
// references and must outlast it.
struct Flow {
  Runtime& rt;
  SignInRequest request;
  const OAuthProvider& provider;
  std::string name;

  std::unexpected<SignInError> step_failed(std::string_view step) const {
    log_warn(kLogOAuth, name + ": " + std::string(step) + " failed");
    return std::unexpected(SignInError::failed);
  }
  bool cancelled() const { return request.cancelled && request.cancelled(); }

  asio::awaitable<std::expected<SignedIn, SignInError>> run() {
    auto handles = std::make_shared<CurlHandles>();
    if (!handles->usable()) co_return step_failed("starting the client");
    auto strand = co_await asio::this_coro::executor;
    auto listeners = loopback_listen(strand);
    if (!listeners) co_return step_failed("listening for the browser");
    // The loopback name, any port, no path: what the client registrations
    // accept. A browser may take localhost to 127.0.0.1 or to ::1; both are
    // listened on at this port.
    const std::string redirect_uri = "http://localhost:" + std::to_string(listeners->port);
    auto verifier = oauth_random_text(64);
    auto state = verifier ? oauth_random_text(24) : std::nullopt;
    if (!verifier || !state) co_return step_failed("building the sign-in");
    std::string challenge = oauth_code_challenge(verifier->view());
    auto url = oauth_authorize_url(provider, redirect_uri, challenge, state->view());
    if (!url) co_return step_failed("building the sign-in");
    // Awaitables are named first: g++ 12 may destroy a temporary of a co_await expression twice.
    auto open_work = run_blocking(rt, [opener = request.opener, url = *url] { return opener && opener(url); });
    const bool opened = co_await std::move(open_work);
    wipe_string(*url);
    if (!opened) co_return step_failed("opening the browser");
    log_info(kLogOAuth, name + ": waiting for the browser");

    // The time counts from here, so a slow opener does not use up the user's share of it.
    const auto deadline = std::chrono::steady_clock::now() + request.timeout;
    auto wait = loopback_wait(*listeners, state->view(), deadline, request.cancelled, request.limits);
    auto code = co_await std::move(wait);
    if (!code) {
      switch (code.error().error) {
        case SignInError::timed_out:
          // A cancel also arrives as timed_out; logging it as a timeout would mislead.
          if (!cancelled()) log_info(kLogOAuth, name + ": sign-in timed out");
          break;
        case SignInError::refused:
          log_info(kLogOAuth, name + ": sign-in refused in the browser");
          break;
        default:
          log_warn(kLogOAuth, name + ": the browser's answer was an error");
          break;
      }
      co_return std::unexpected(code.error().error);
    }
    // A cancel can come in together with the code; the code is then not sent to the token
    // endpoint.
    if (cancelled()) co_return std::unexpected(SignInError::timed_out);

    const TokenRequestLimits limits{.timeout = request.http_timeout};
    // Capturing by reference holds because the coroutine keeps its locals while it is suspended on
    // this work.
    auto exchange = run_blocking(rt, [&] {
      const GrantFields fields{{"grant_type", "authorization_code"},
                               {"code", code->view()},
                               {"redirect_uri", redirect_uri},
                               {"code_verifier", verifier->view()}};
      return oauth_token_request(*handles, provider, fields, limits);
    });
    auto tokens = co_await std::move(exchange);
    // Both are used up by the exchange, whether it worked or not, and are not needed again.
    code->wipe();
    verifier->wipe();
    if (!tokens) co_return step_failed("the code exchange");
    // Checked before the account lookup; the dereference of refresh_token at the end relies on it.
    if (!tokens->refresh_token) {
      log_warn(kLogOAuth, name + ": the sign-in came back with no refresh token");
      co_return std::unexpected(SignInError::not_kept);
    }
    if (cancelled()) co_return std::unexpected(SignInError::timed_out);

    auto lookup = run_blocking(rt, [&]() -> std::optional<std::string> {
      HttpRequest get = HttpRequest::make("GET", provider.profile_endpoint);
      get.headers = {"Accept: application/json"};
      // Built from a view, as the access token itself is still needed for the result.
      get.bearer = SecretText(tokens->access_token.view());
      const ExchangeRules rules{.connect_timeout = request.http_timeout,
                                .request_timeout = request.http_timeout,
                                .answer_cap = kProfileCap,
                                .max_redirects = 0,
                                .loopback_http = is_loopback_http_base(provider.profile_endpoint),
                                .stop = nullptr};
      auto answer = http_exchange(*handles, get, rules);
      if (!answer || answer->status >= 400) return std::nullopt;
      return std::move(answer->body);
    });
    auto profile = co_await std::move(lookup);
    // Separates an answer that is not JSON from one that lacks a name: each logs its own step.
    if (!profile || !nlohmann::json::accept(*profile)) co_return step_failed("the account lookup");
    auto account = oauth_account_name(provider.kind, *profile);
    if (!account) co_return step_failed("naming the account");
    log_info(kLogOAuth, name + ": signed in");
    co_return SignedIn{std::move(*account), std::move(tokens->access_token), tokens->expires_in,
                       std::move(*tokens->refresh_token)};
  }
};

}  // namespace

std::optional<std::string> oauth_account_name(DriveProvider kind, std::string_view profile_json) {
  // With exceptions turned off, bad JSON comes back as a discarded value.
  const auto doc = nlohmann::json::parse(profile_json, nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  if (kind == DriveProvider::google_drive) {
    if (!doc.is_object() || !doc.contains("user")) return std::nullopt;
    return named(doc["user"], "emailAddress");
  }
  // For {"mail":" "} the first lookup gives none and userPrincipalName decides.
  if (auto mail = named(doc, "mail")) return mail;
  return named(doc, "userPrincipalName");
}

asio::awaitable<std::expected<SignedIn, SignInError>> oauth_sign_in(Runtime& rt, SignInRequest request) {
  // Taken before request is moved from. It refers to the caller's object, so the pointer must be
  // set and the object must outlive the sign-in.
  const OAuthProvider& provider = *request.provider;
  // Shared with the lambda that starts run, because run uses these members until it ends.
  auto flow = std::make_shared<Flow>(Flow{rt, std::move(request), provider, std::string(oauth_log_name(provider.kind))});
  // The listeners, their connection tasks and the wait share one strand.
  auto strand = asio::make_strand(rt.io());
  auto work = asio::co_spawn(strand, [flow]() { return flow->run(); }, asio::use_awaitable);
  co_return co_await std::move(work);
}

}  // namespace quillory::desktop
