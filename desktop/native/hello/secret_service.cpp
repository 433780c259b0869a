/*
 * Passes lookup, store and clear of a Hello secret on to the shared secret layer. All three use
 * the same schema and attribute map, so lookup and clear ask for the item under the name store
 * gave it. Each allows a prompt, so a call can wait on the user.
 */
#include "desktop/native/hello/secret_service.h"

namespace quillory::native {

namespace {

const desktop::SecretItemSchema& hello_schema() {
  // Built on the first call and kept until exit, so the returned reference stays valid.
  static const desktop::SecretItemSchema schema("com.tallowmere.quillory.VaultHello", {"credential"});
  return schema;
}

desktop::SecretAttributes attributes(const std::string& credential) { return {{"credential", credential}}; }

}  // namespace

std::variant<SecretBytes, SecretOutcome> secret_service_lookup(const std::string& credential) {
  return desktop::secret_item_lookup(hello_schema(), attributes(credential), desktop::SecretPrompt::allowed);
}

SecretOutcome secret_service_store(const std::string& credential, const SecretBytes& secret, std::string& why) {
  return desktop::secret_item_store(hello_schema(), attributes(credential), "Quillory Vault system sign-in unlock",
                                    std::span<const std::uint8_t>(secret.data(), secret.size()),
                                    desktop::SecretPrompt::allowed, &why);
}

SecretOutcome secret_service_clear(const std::string& credential) {
  return desktop::secret_item_clear(hello_schema(), attributes(credential), desktop::SecretPrompt::allowed);
}

}  // namespace quillory::native
