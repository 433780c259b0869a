/*
 * Maps the credential store's calls onto Secret Service items and narrows their outcomes to what
 * the store's callers can tell apart. Every call passes SecretPrompt::never and the same schema
 * and attribute pair, so an item written by `set` is the one `get` and `remove` look for.
 */
#include "desktop/platform/secrets/credential_store.h"

#include "desktop/platform/secrets/secret_service.h"

namespace quillory::desktop {

namespace {

const SecretItemSchema& credential_schema() {
  static const SecretItemSchema schema("com.tallowmere.quillory.Credential", {"service", "user"});
  return schema;
}

SecretAttributes attributes(const std::string& service, std::string_view user_key) {
  return {{"service", service}, {"user", std::string(user_key)}};
}

}  // namespace

// A missing item is a successful read of nothing; a locked or unreachable keyring is an error, so
// a caller does not mistake it for an absent credential.
std::expected<std::optional<SecretBytes>, CredentialFailed> SecretServiceCredentials::get(std::string_view user_key) {
  auto found = secret_item_lookup(credential_schema(), attributes(service_, user_key), SecretPrompt::never);
  if (auto* bytes = std::get_if<SecretBytes>(&found)) return std::optional<SecretBytes>(std::move(*bytes));
  if (std::get<SecretOutcome>(found) == SecretOutcome::missing) return std::optional<SecretBytes>();
  return std::unexpected(CredentialFailed{});
}

CredentialWrite SecretServiceCredentials::set(std::string_view user_key, std::span<const std::uint8_t> secret) {
  const auto stored = secret_item_store(credential_schema(), attributes(service_, user_key),
                                        "Quillory " + std::string(user_key), secret, SecretPrompt::never);
  switch (stored) {
    case SecretOutcome::done:
      return CredentialWrite::done;
    case SecretOutcome::unreachable:
      return CredentialWrite::no_keyring;
    // A locked keyring also ends here; just an unreachable service is told apart.
    default:
      return CredentialWrite::failed;
  }
}

// Clearing reports `done` when no item matches, which makes removing an absent key succeed.
bool SecretServiceCredentials::remove(std::string_view user_key) {
  return secret_item_clear(credential_schema(), attributes(service_, user_key), SecretPrompt::never) ==
         SecretOutcome::done;
}

}  // namespace quillory::desktop
