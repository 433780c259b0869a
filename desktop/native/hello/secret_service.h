// The Hello secrets in the Secret Service: one 32-byte random secret per
// credential, stored in the default collection under the credential's name,
// through the shared layer of desktop/platform/secrets.
//
// Every secret read is handed back in SecretBytes. Threads: blocking D-Bus
// calls; any thread but the GTK loop's.
#pragma once

#include <string>
#include <variant>

#include "core/crypto/secret_bytes.h"
#include "desktop/platform/secrets/secret_service.h"

namespace quillory::native {

using SecretOutcome = desktop::SecretOutcome;
using desktop::secret_service_reachable;

// The secret, or missing / unreachable / failed.
[[nodiscard]] std::variant<SecretBytes, SecretOutcome> secret_service_lookup(const std::string& credential);
// Not kept: `why` says why.
[[nodiscard]] SecretOutcome secret_service_store(const std::string& credential, const SecretBytes& secret,
                                                 std::string& why);
// done also when nothing was stored under the name.
[[nodiscard]] SecretOutcome secret_service_clear(const std::string& credential);

}  // namespace quillory::native
