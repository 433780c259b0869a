// The two sign-in providers (Google for Google Drive, Microsoft for OneDrive)
// and this installation's client registrations with them.
//
// Nothing is built in: the client ids and Google's client secret come from
// "services.json" in the data folder, read at start-up, each empty when
// absent. A provider without a client id cannot be signed in to or refreshed.
// Development and test builds also take endpoint and API base overrides from
// the same file (tests point them at local fakes); release builds ignore them.
// The client secret is held in SecretText and goes only into token forms.
//
//   auto services = read_services_json(data_dir / "services.json", overrides_allowed);
//   auto providers = oauth_providers(services);
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/drives/http/drive_provider.h"
#include "desktop/payloads/secret_text.h"

namespace quillory::desktop {

struct ClientRegistration {
  std::optional<std::string> client_id;
  std::optional<SecretText> client_secret;  // Google only
};

struct OAuthProvider {
  DriveProvider kind = DriveProvider::google_drive;
  std::string authorization_endpoint;
  std::string token_endpoint;
  std::string profile_endpoint;
  ClientRegistration client;
};

// What services.json holds (every key optional).
struct ServiceSettings {
  std::string google_client_id;
  SecretText google_client_secret;
  std::string microsoft_client_id;
  // Overrides, honoured only where the build allows them.
  std::string google_token_endpoint;
  std::string microsoft_token_endpoint;
  std::string google_api_base;
  std::string graph_api_base;
};

inline constexpr std::string_view kServicesFile = "services.json";

// A missing file gives empty settings; a file that does not read gives none
// (the caller logs it and goes on with empty settings).
[[nodiscard]] std::optional<ServiceSettings> read_services_json(const std::filesystem::path& file,
                                                                bool overrides_allowed);
[[nodiscard]] std::optional<ServiceSettings> services_from_json(std::string_view text, bool overrides_allowed);

// Both providers, Google first.
[[nodiscard]] std::array<OAuthProvider, 2> oauth_providers(const ServiceSettings& services);

// The drive API bases: the overrides when set, else the public addresses.
[[nodiscard]] std::string google_api_base(const ServiceSettings& services);
[[nodiscard]] std::string graph_api_base(const ServiceSettings& services);

}  // namespace quillory::desktop
