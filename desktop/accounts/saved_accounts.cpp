/*
 * Converts a provider's account record to JSON text and back and moves it through the credential
 * store. Reading and writing build the same key, so a read finds what a write stored for that
 * device id and provider. Nothing is cached here, and the store's outcomes are narrowed to this
 * module's own result types.
 */
#include "desktop/accounts/saved_accounts.h"

namespace quillory::desktop {

std::string account_user_key(std::string_view device_id, DriveProvider provider) {
  return std::string(device_id) + (provider == DriveProvider::google_drive ? "/drive" : "/onedrive");
}

std::expected<std::optional<SavedAccount>, SavedReadFailed> account_saved_read(CredentialStore& store,
                                                                              std::string_view device_id,
                                                                              DriveProvider provider) {
  auto found = store.get(account_user_key(device_id, provider));
  // Two layers are unpacked: the outer result tells whether the store answered, the inner optional
  // whether an entry exists, so a missing account is an empty success.
  if (!found) return std::unexpected(SavedReadFailed{});
  if (!*found) return std::optional<SavedAccount>();
  // SecretBytes zeroes its buffer when it goes, whatever the decoding gave.
  const SecretBytes& bytes = **found;
  auto saved = account_saved_from_json(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!saved) return std::unexpected(SavedReadFailed{});
  return std::optional<SavedAccount>(std::move(*saved));
}

SavedWrite account_saved_write(CredentialStore& store, std::string_view device_id, DriveProvider provider,
                               const SavedAccount& saved) {
  const SecretText text = account_saved_to_json(saved);
  // Tested before the store is called: a text of size 2560 goes on, 2561 answers too_large and
  // leaves any earlier entry as it was.
  if (text.size() > kSavedAccountLimit) return SavedWrite::too_large;
  const auto written = store.set(account_user_key(device_id, provider),
                                 std::span(reinterpret_cast<const std::uint8_t*>(text.view().data()), text.size()));
  switch (written) {
    case CredentialWrite::done:
      return SavedWrite::done;
    case CredentialWrite::too_long:
      return SavedWrite::too_large;
    case CredentialWrite::no_keyring:
      return SavedWrite::no_keyring;
    case CredentialWrite::failed:
      break;
  }
  return SavedWrite::failed;
}

}  // namespace quillory::desktop
