// The state of each drive account as the page shows it: waiting while a
// sign-in runs, connected with the account's name while a saved account
// reads, otherwise not connected. A saved account that does not read is
// logged under "quillory_desktop_lib::accounts" and shown as not connected.
// Blocking (the credential store is); a plain thread or the blocking pool.
#pragma once

#include <string_view>
#include <vector>

#include "desktop/accounts/accounts.h"
#include "desktop/payloads/answers/sync_answers.h"

namespace quillory::desktop {

inline constexpr std::string_view kLogAccounts = "quillory_desktop_lib::accounts";

[[nodiscard]] AccountStatus account_status(Accounts& accounts, DriveProvider provider, std::string_view device_id);
// Google Drive first, then OneDrive.
[[nodiscard]] std::vector<AccountEntry> account_statuses(Accounts& accounts, std::string_view device_id);

}  // namespace quillory::desktop
