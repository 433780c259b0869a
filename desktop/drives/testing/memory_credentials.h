// MemoryCredentials: a CredentialStore in memory, for tests and benches that
// need saved accounts without a Secret Service.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "desktop/platform/secrets/credential_store.h"

namespace quillory::desktop::testing {

class MemoryCredentials : public CredentialStore {
 public:
  std::expected<std::optional<SecretBytes>, CredentialFailed> get(std::string_view key) override;
  CredentialWrite set(std::string_view key, std::span<const std::uint8_t> secret) override;
  bool remove(std::string_view key) override;

 private:
  std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> items_;
};

}  // namespace quillory::desktop::testing
