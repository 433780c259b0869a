/*
 * Reads the service settings from JSON and turns them into the two provider descriptions used for
 * signing in. read_services_json loads the file and hands its text to services_from_json, which
 * drops the overrides where they are not allowed. From there on an empty string means "not set":
 * oauth_providers and the two API base functions then use the public address, and an empty client
 * id becomes none.
 */
#include "desktop/accounts/oauth_providers.h"

#include <fstream>
#include <sstream>

#include "core/json/json_read.h"
#include "core/json/json_record.h"
#include "desktop/drives/http/answer_records.h"

namespace quillory::desktop {

namespace {

// Built once, on the first call, and shared by all later reads; the language makes that first
// initialisation thread-safe. The secret's own writer does nothing, so this field never puts the
// secret into written JSON.
const JsonRecord<ServiceSettings>& services_record() {
  static const JsonRecord<ServiceSettings> record(
      "ServiceSettings",
      {
          json_field("googleClientId", &ServiceSettings::google_client_id).defaulted(),
          json_field("googleClientSecret", &ServiceSettings::google_client_secret, json_read_secret,
                     [](JsonWriter&, const SecretText&) {})
              .defaulted(),
          json_field("microsoftClientId", &ServiceSettings::microsoft_client_id).defaulted(),
          json_field("googleTokenEndpoint", &ServiceSettings::google_token_endpoint).defaulted(),
          json_field("microsoftTokenEndpoint", &ServiceSettings::microsoft_token_endpoint).defaulted(),
          json_field("googleApiBase", &ServiceSettings::google_api_base).defaulted(),
          json_field("graphApiBase", &ServiceSettings::graph_api_base).defaulted(),
      },
      JsonRecordOptions{.deny_unknown = false, .array_form = false});
  return record;
}

std::optional<std::string> id_or_none(const std::string& id) {
  if (id.empty()) return std::nullopt;
  return id;
}

}  // namespace

std::optional<ServiceSettings> services_from_json(std::string_view text, bool overrides_allowed) {
  auto doc = JsonDocument::parse(text);
  if (!doc) return std::nullopt;
  ServiceSettings out;
  if (!services_record().read(doc->root(), out)) return std::nullopt;
  // Clearing is enough to switch the overrides off, since the readers of these four fields take
  // empty as unset. The client ids and the secret stay.
  if (!overrides_allowed) {
    out.google_token_endpoint.clear();
    out.microsoft_token_endpoint.clear();
    out.google_api_base.clear();
    out.graph_api_base.clear();
  }
  return out;
}

std::optional<ServiceSettings> read_services_json(const std::filesystem::path& file, bool overrides_allowed) {
  std::error_code ec;
  // This overload reports trouble through ec instead of throwing. A missing file is a normal start
  // with empty settings, unlike the nullopt below for a file that will not open.
  if (!std::filesystem::exists(file, ec)) return ServiceSettings{};
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  std::string content = text.str();
  // Declared after content, so it is destroyed first, while the string still exists, and only once
  // services_from_json has returned.
  WipeOnExit wipe(content);
  return services_from_json(content, overrides_allowed);
}

// Callers may rely on the order: index 0 is Google, index 1 is Microsoft.
std::array<OAuthProvider, 2> oauth_providers(const ServiceSettings& services) {
  std::array<OAuthProvider, 2> out;
  auto& google = out[0];
  google.kind = DriveProvider::google_drive;
  google.authorization_endpoint = "https://accounts.google.com/o/oauth2/v2/auth";
  google.token_endpoint =
      services.google_token_endpoint.empty() ? "https://oauth2.googleapis.com/token" : services.google_token_endpoint;
  google.profile_endpoint = google_api_base(services) + "/drive/v3/about?fields=user(emailAddress)";
  google.client.client_id = id_or_none(services.google_client_id);
  // A secret without a client id is left out, so client_secret is set only beside an id.
  // Microsoft's stays none.
  if (google.client.client_id && !services.google_client_secret.empty()) {
    google.client.client_secret = SecretText(services.google_client_secret.view());
  }
  auto& microsoft = out[1];
  microsoft.kind = DriveProvider::onedrive;
  microsoft.authorization_endpoint = "https://login.microsoftonline.com/consumers/oauth2/v2.0/authorize";
  microsoft.token_endpoint = services.microsoft_token_endpoint.empty()
                                 ? "https://login.microsoftonline.com/consumers/oauth2/v2.0/token"
                                 : services.microsoft_token_endpoint;
  // The base is joined as it stands: "/v1.0" becomes "/v1.0/me", while an override ending in "/"
  // would give "//me".
  microsoft.profile_endpoint = graph_api_base(services) + "/me";
  microsoft.client.client_id = id_or_none(services.microsoft_client_id);
  return out;
}

std::string google_api_base(const ServiceSettings& services) {
  return services.google_api_base.empty() ? "https://www.googleapis.com" : services.google_api_base;
}

std::string graph_api_base(const ServiceSettings& services) {
  return services.graph_api_base.empty() ? "https://graph.microsoft.com/v1.0" : services.graph_api_base;
}

}  // namespace quillory::desktop
