#include "desktop/commands/vault/todays_backup.h"

#include <optional>

#include "desktop/app/command_errors.h"
#include "desktop/app/vault_accessors.h"
#include "desktop/logging/log.h"

namespace quillory::desktop {

namespace {

struct Snapshot {};

// Stand-in for the backups' daily check: with no snapshots kept yet there is
// never one of today to replace.
Result<std::optional<Snapshot>> backup_daily_check(const Store& /*store*/) { return std::optional<Snapshot>{}; }

}  // namespace

bool vault_refresh_today_backup(const Store& store) {
  auto checked = backup_daily_check(store);
  if (checked) return false;
  log_warn(kLogCommandsVault, "a seal could not replace today's backup: " +
                                  command_error_log_text(command_error_from_core(checked.error())));
  return true;
}

}  // namespace quillory::desktop
