/*
 * Holds secrets as plain byte strings in a map under one mutex, which get, set and remove take for
 * their whole run, so threads may share a store.
 */
#include "desktop/drives/testing/memory_credentials.h"

namespace quillory::desktop::testing {

std::expected<std::optional<SecretBytes>, CredentialFailed> MemoryCredentials::get(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto it = items_.find(key);
  // An absent key is a successful, empty answer, not a CredentialFailed.
  if (it == items_.end()) return std::optional<SecretBytes>();
  return std::optional<SecretBytes>(SecretBytes(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(it->second.data()), it->second.size())));
}

CredentialWrite MemoryCredentials::set(std::string_view key, std::span<const std::uint8_t> secret) {
  std::lock_guard lock(mutex_);
  items_.insert_or_assign(std::string(key), std::string(reinterpret_cast<const char*>(secret.data()), secret.size()));
  return CredentialWrite::done;
}

// Removing an absent key also returns true.
bool MemoryCredentials::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto it = items_.find(key); it != items_.end()) items_.erase(it);
  return true;
}

}  // namespace quillory::desktop::testing
