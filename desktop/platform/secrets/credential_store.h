// CredentialStore: small secrets kept between runs, keyed by a user key under
// one service name (the application identifier). The saved drive accounts
// live here.
//
//   SecretServiceCredentials store("com.tallowmere.quillory");
//   auto read = store.get(device_id + "/onedrive");   // found, none or failed
//
// SecretServiceCredentials keeps each secret as one Secret Service item of
// one schema with the attributes service and user. No Secret Service, or a
// locked item or keyring, is a failed read or write: there is no fallback to
// a file or setting, and nothing prompts the user to unlock. Blocking; any
// thread but the GTK loop's.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/crypto/secret_bytes.h"

namespace quillory::desktop {

// no_keyring: no Secret Service answers on the session bus (no keyring runs).
enum class CredentialWrite : std::uint8_t { done, too_long, no_keyring, failed };
struct CredentialFailed {};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // The secret; none when no credential has the key.
  [[nodiscard]] virtual std::expected<std::optional<SecretBytes>, CredentialFailed> get(std::string_view user_key) = 0;
  [[nodiscard]] virtual CredentialWrite set(std::string_view user_key, std::span<const std::uint8_t> secret) = 0;
  // True also when nothing had the key.
  [[nodiscard]] virtual bool remove(std::string_view user_key) = 0;
};

class SecretServiceCredentials : public CredentialStore {
 public:
  explicit SecretServiceCredentials(std::string service) : service_(std::move(service)) {}

  std::expected<std::optional<SecretBytes>, CredentialFailed> get(std::string_view user_key) override;
  CredentialWrite set(std::string_view user_key, std::span<const std::uint8_t> secret) override;
  bool remove(std::string_view user_key) override;

 private:
  std::string service_;
};

}  // namespace quillory::desktop
