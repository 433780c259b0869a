#include "desktop/accounts/token_request.h"

#include "desktop/drives/http/drive_text.h"
#include "desktop/drives/http/request_text.h"

namespace quillory::desktop {

std::expected<Tokens, TokenError> oauth_token_request(CurlHandles& handles, const OAuthProvider& provider,
                                                      const GrantFields& fields, TokenRequestLimits limits) {
  if (!handles.usable() || !provider.client.client_id) return std::unexpected(TokenError::failed);
  HttpRequest request = HttpRequest::make("POST", provider.token_endpoint);
  WipeOnExit wipe(request.body);
  auto add = [&](std::string_view name, std::string_view value) {
    if (!request.body.empty()) request.body += '&';
    request.body += form_encode(name);
    request.body += '=';
    std::string encoded = form_encode(value);
    request.body += encoded;
    wipe_string(encoded);
  };
  for (const auto& [name, value] : fields) add(name, value);
  add("client_id", *provider.client.client_id);
  if (provider.client.client_secret) add("client_secret", provider.client.client_secret->view());
  request.headers = {"Accept: application/json", "Content-Type: application/x-www-form-urlencoded"};

  const ExchangeRules rules{.connect_timeout = limits.timeout,
                            .request_timeout = limits.timeout,
                            .answer_cap = limits.answer_cap,
                            .max_redirects = 0,
                            .loopback_http = is_loopback_http_base(provider.token_endpoint),
                            .stop = nullptr};
  auto answer = http_exchange(handles, request, rules);
  if (!answer) {
    switch (answer.error()) {
      case TransportFailure::not_sent:
      case TransportFailure::disallowed_address:
      case TransportFailure::redirect_failed:
      case TransportFailure::too_large:
        return std::unexpected(TokenError::failed);
      default:
        return std::unexpected(TokenError::unreachable);
    }
  }
  WipeOnExit wipe_answer(answer->body);
  const auto status = answer->status;
  if (status >= 200 && status <= 299) {
    auto tokens = oauth_tokens_from_json(answer->body);
    if (!tokens) return std::unexpected(TokenError::failed);
    // The access token goes after "Bearer " in every drive request and the
    // refresh token is saved to be sent back: a token outside the bearer
    // grammar is refused here, before it is cached or saved.
    if (!is_b64token(tokens->access_token.view()) ||
        (tokens->refresh_token && !is_b64token(tokens->refresh_token->view()))) {
      return std::unexpected(TokenError::failed);
    }
    return std::move(*tokens);
  }
  if (status == 429 || (status >= 500 && status <= 599)) return std::unexpected(TokenError::unreachable);
  // A grant that only the user can renew: the refresh token is spent, or the
  // provider wants the user to sign in, consent or pass a check again.
  auto refusal = oauth_refusal_from_json(answer->body);
  if (refusal && (refusal->error == "invalid_grant" || refusal->error == "interaction_required" ||
                  refusal->error == "consent_required" || refusal->error == "login_required")) {
    return std::unexpected(TokenError::refused);
  }
  return std::unexpected(TokenError::failed);
}

}  // namespace quillory::desktop
