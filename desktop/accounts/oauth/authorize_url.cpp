/*
 * Builds the address the browser opens for a sign-in by appending form-encoded pairs to the
 * provider's endpoint. The scope and prompt come from the small lookups by provider, which treat
 * whatever is not Google Drive as OneDrive.
 */
#include "desktop/accounts/oauth/authorize_url.h"

#include <utility>

#include "desktop/drives/http/drive_text.h"
#include "desktop/drives/http/http_exchange.h"

namespace quillory::desktop {

std::string_view oauth_scope(DriveProvider kind) {
  return kind == DriveProvider::google_drive ? "https://www.googleapis.com/auth/drive.file"
                                             : "Files.ReadWrite.AppFolder offline_access User.Read";
}

std::string_view oauth_prompt(DriveProvider kind) {
  return kind == DriveProvider::google_drive ? "select_account consent" : "select_account";
}

std::string_view oauth_log_name(DriveProvider kind) {
  return kind == DriveProvider::google_drive ? "Google Drive" : "OneDrive";
}

std::optional<std::string> oauth_authorize_url(const OAuthProvider& provider, std::string_view redirect_uri,
                                               std::string_view code_challenge, std::string_view state) {
  const std::string& endpoint = provider.authorization_endpoint;
  // Plain http is allowed only when the endpoint itself is a loopback address.
  if (!provider.client.client_id || !address_allowed(endpoint, is_loopback_http_base(endpoint))) return std::nullopt;
  std::string url = endpoint;
  // Starts with '&' if the endpoint already has a query. Otherwise the first pair gets '?' and the
  // exchange in add() leaves '&' for the rest, giving "?response_type=code&client_id=...".
  char joint = endpoint.find('?') == std::string::npos ? '?' : '&';
  auto add = [&](std::string_view name, std::string_view value) {
    url += std::exchange(joint, '&');
    url += form_encode(name);
    url += '=';
    url += form_encode(value);
  };
  add("response_type", "code");
  add("client_id", *provider.client.client_id);
  add("redirect_uri", redirect_uri);
  add("code_challenge", code_challenge);
  add("code_challenge_method", "S256");
  add("state", state);
  add("scope", oauth_scope(provider.kind));
  add("prompt", oauth_prompt(provider.kind));
  // Google needs this to issue a refresh token; OneDrive is asked through the offline_access
  // scope.
  if (provider.kind == DriveProvider::google_drive) add("access_type", "offline");
  return url;
}

}  // namespace quillory::desktop
