#include "desktop/native/hello/secret_service.h"

#include <libsecret/secret.h>

namespace quillory::native {

namespace {

const SecretSchema* hello_schema() {
  static const SecretSchema schema = {
      "com.tallowmere.quillory.VaultHello",
      SECRET_SCHEMA_NONE,
      {{"credential", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// A D-Bus failure to reach the service, as against a refusal by it.
bool unreachable(const GError* error) {
  if (error->domain == G_IO_ERROR) return true;
  if (error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FAILED:
      return true;
    default:
      return false;
  }
}

SecretOutcome outcome_of(GError* error) {
  const SecretOutcome o = unreachable(error) ? SecretOutcome::unreachable : SecretOutcome::failed;
  g_error_free(error);
  return o;
}

}  // namespace

bool secret_service_reachable() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  if (error != nullptr) g_error_free(error);
  if (service == nullptr) return false;
  g_object_unref(service);
  return true;
}

std::variant<SecretBytes, SecretOutcome> secret_service_lookup(const std::string& credential) {
  GError* error = nullptr;
  SecretValue* value =
      secret_password_lookup_binary_sync(hello_schema(), nullptr, &error, "credential", credential.c_str(), nullptr);
  if (error != nullptr) {
    if (value != nullptr) secret_value_unref(value);
    return outcome_of(error);
  }
  if (value == nullptr) return SecretOutcome::missing;
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  SecretBytes secret(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes), length));
  secret_value_unref(value);
  return secret;
}

SecretOutcome secret_service_store(const std::string& credential, const SecretBytes& secret) {
  GError* error = nullptr;
  // libsecret copies the bytes into its own secure memory.
  SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(secret.data()),
                                        static_cast<gssize>(secret.size()), "application/octet-stream");
  const gboolean stored = secret_password_store_binary_sync(hello_schema(), SECRET_COLLECTION_DEFAULT,
                                                            "Quillory Vault Hello unlock", value, nullptr, &error,
                                                            "credential", credential.c_str(), nullptr);
  secret_value_unref(value);
  if (error != nullptr) return outcome_of(error);
  return stored ? SecretOutcome::done : SecretOutcome::failed;
}

SecretOutcome secret_service_clear(const std::string& credential) {
  GError* error = nullptr;
  (void)secret_password_clear_sync(hello_schema(), nullptr, &error, "credential", credential.c_str(), nullptr);
  if (error != nullptr) return outcome_of(error);
  return SecretOutcome::done;
}

}  // namespace quillory::native
