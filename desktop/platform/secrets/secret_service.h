// The Secret Service (reached through libsecret on the session bus): items of
// one schema, found by their text attributes, holding secret bytes in the
// default collection. The Vault's Hello secrets and the saved drive accounts
// both keep their secrets here.
//
//   static const SecretItemSchema schema("com.tallowmere.quillory.Credential", {"service", "user"});
//   auto found = secret_item_lookup(schema, {{"service", app_id}, {"user", key}}, SecretPrompt::never);
//
// With SecretPrompt::never a locked item or collection answers `locked` and
// nothing asks the user to unlock it (callers on a worker thread must not
// block on a prompt); with SecretPrompt::allowed the service may prompt.
// Every secret read comes back in SecretBytes.
// Threads: blocking D-Bus calls; any thread but the GTK loop's.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/crypto/secret_bytes.h"

namespace quillory::desktop {

enum class SecretOutcome : std::uint8_t { done, missing, unreachable, locked, failed };
enum class SecretPrompt : std::uint8_t { allowed, never };

// One item schema: its name and the names of its text attributes.
class SecretItemSchema {
 public:
  SecretItemSchema(std::string name, std::initializer_list<std::string_view> attributes);
  SecretItemSchema(const SecretItemSchema&) = delete;
  SecretItemSchema& operator=(const SecretItemSchema&) = delete;
  ~SecretItemSchema();

  struct Impl;
  [[nodiscard]] const Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

using SecretAttributes = std::vector<std::pair<std::string, std::string>>;

[[nodiscard]] bool secret_service_reachable();
// The secret, or missing / unreachable / locked / failed.
[[nodiscard]] std::variant<SecretBytes, SecretOutcome> secret_item_lookup(const SecretItemSchema& schema,
                                                                         const SecretAttributes& attributes,
                                                                         SecretPrompt prompt);
// When the item was not kept and `why` is given, it says why: the
// keyring's own words, with a note when it has no default collection.
[[nodiscard]] SecretOutcome secret_item_store(const SecretItemSchema& schema, const SecretAttributes& attributes,
                                              const std::string& label, std::span<const std::uint8_t> secret,
                                              SecretPrompt prompt, std::string* why = nullptr);
// done also when nothing was stored under the attributes.
[[nodiscard]] SecretOutcome secret_item_clear(const SecretItemSchema& schema, const SecretAttributes& attributes,
                                              SecretPrompt prompt);

}  // namespace quillory::desktop
