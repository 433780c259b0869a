/*
 * Works out an account's status from two sources in a fixed order: the running sign-ins first,
 * then the credential store. account_statuses does this for both providers in turn, so one call
 * may read the store twice.
 */
#include "desktop/accounts/account_status.h"

#include "desktop/accounts/saved_accounts.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {

AccountStatus account_status(Accounts& accounts, DriveProvider provider, std::string_view device_id) {
  // Checked before the store, so a new sign-in shows as waiting even when an older account is
  // still saved.
  if (accounts.sign_ins().running(provider)) return AccountWaiting{};
  auto saved = account_saved_read(accounts.credentials(), device_id, provider);
  // The outer result is a failed read, the inner one an absent account; only the failure is
  // logged.
  if (!saved) {
    log_warn(kLogAccounts, std::string(drive_provider_name(provider)) + ": its sign-in could not be read");
    return AccountNotConnected{};
  }
  if (!*saved) return AccountNotConnected{};
  return AccountConnected{.account = std::move((*saved)->account)};  // the refresh token is wiped as it goes
}

std::vector<AccountEntry> account_statuses(Accounts& accounts, std::string_view device_id) {
  return {
      AccountEntry{.drive = Drive::drive, .status = account_status(accounts, DriveProvider::google_drive, device_id)},
      AccountEntry{.drive = Drive::onedrive, .status = account_status(accounts, DriveProvider::onedrive, device_id)},
  };
}

}  // namespace quillory::desktop
