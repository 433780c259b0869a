// Saved drive accounts: the Saved record {"account", "refresh"} of one
// provider for one store, kept as a secret in the credential store under the
// user key "{device id}/drive" or "{device id}/onedrive". A store with another
// device id does not see the account.
//
// Every buffer that held the secret text is zeroed before it is released.
// Blocking (the credential store is); a plain thread or the blocking pool.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/drives/http/answer_records.h"
#include "desktop/drives/http/drive_provider.h"
#include "desktop/platform/secrets/credential_store.h"

namespace quillory::desktop {

inline constexpr std::size_t kSavedAccountLimit = 2560;

enum class SavedWrite : std::uint8_t { done, too_large, no_keyring, failed };
struct SavedReadFailed {};

[[nodiscard]] std::string account_user_key(std::string_view device_id, DriveProvider provider);

// None when nothing is saved; failed when the store fails or the secret does not read.
[[nodiscard]] std::expected<std::optional<SavedAccount>, SavedReadFailed> account_saved_read(
    CredentialStore& store, std::string_view device_id, DriveProvider provider);
[[nodiscard]] SavedWrite account_saved_write(CredentialStore& store, std::string_view device_id,
                                             DriveProvider provider, const SavedAccount& saved);

}  // namespace quillory::desktop
